/*
 * Registers the same table as registerReflection(), here for core alone.
 */
#include "core/Registration.h"

#include "core/PlayerInfoReflection.h"
#include "platform/engine/Reflect.h"

namespace zarvello::core {

void registerCore() {
    platform::ClassRegistry::add(playerInfoReflection());
}

} // namespace zarvello::core
