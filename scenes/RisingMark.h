#pragma once
// A mark that plays once each time it is shown and then hides itself: the "+250" beside a paid
// reward rises a little and fades out over about a second. Whoever shows it never has to hide it
// again, and showing it anew (hidden, then shown) plays it from its start. The motion runs on the
// engine's value tween. A mark shown while its panel is closed plays when the panel opens; a panel
// closed while its mark plays hides the mark. Whenever it stops, the mark is put back where the
// builder placed it, fully opaque, ready for its next showing.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {
class CanvasGroup;
}

namespace zarvello::ui {

class RisingMark final : public platform::Component {
  public:
    // The group on the mark's object whose alpha fades it (set by the builder).
    platform::CanvasGroup* group = nullptr;
    float seconds = 1.0f;  // the whole appearance, in seconds of game time
    float rise = 36.0f;    // reference pixels upwards over the appearance
    float fadeFrom = 0.5f; // share of the appearance after which it fades out

    void onEnable() override;
    void onDisable() override;
    bool isPlaying() const { return m_tween != 0; }
    const platform::ClassInfo& reflection() const override;

  private:
    void pose(float t);
    void finish();

    platform::Vec2 m_base{0, 0};
    int m_tween = 0;
};

} // namespace zarvello::ui
