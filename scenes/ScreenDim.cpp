/*
 * Publishes the shared count of shown dims through reflection; the description is built once, on
 * the first call.
 */
#include "scenes/ScreenDim.h"

#include "platform/engine/Reflect.h"

namespace zarvello::ui {

const platform::ClassInfo& ScreenDim::reflection() const {
    static const platform::ClassInfo info =
        platform::Reflect<ScreenDim>("ScreenDim").staticField("shown", &ScreenDim::s_shown).build();
    return info;
}

} // namespace zarvello::ui
