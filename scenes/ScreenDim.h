#pragma once
// A screen that dims everything below it (the pause and results screens). The advert banner lies
// over every scene, so it cannot be dimmed by lying under the screen: while any ScreenDim is shown
// the banner puts the same shade over itself (AdvertOverlays) and reads as behind the screen.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace zarvello::ui {

class ScreenDim final : public platform::Component {
  public:
    // The dim's colour: the night sky at 72 %.
    static constexpr platform::Color shade{0.05f, 0.07f, 0.16f, 0.72f};

    void onEnable() override { ++s_shown; }
    void onDisable() override { --s_shown; }
    // Whether a dim is on show in any scene.
    static bool anyShown() { return s_shown > 0; }

    const platform::ClassInfo& reflection() const override;

  private:
    static inline int s_shown = 0;
};

} // namespace zarvello::ui
