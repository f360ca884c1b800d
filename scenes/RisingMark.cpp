#include "scenes/RisingMark.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Tween.h"
#include "platform/ui/CanvasGroup.h"

namespace zarvello::ui {

void RisingMark::onEnable() {
    m_base = gameObject().rect.anchoredPosition;
    pose(0);
    m_tween = engine()
                  .tweens()
                  .value(*this, 0, 1, seconds)
                  .setOnUpdate([this](float t) { pose(t); })
                  .setOnComplete([this] { finish(); })
                  .id();
}

void RisingMark::onDisable() {
    bool wasPlaying = m_tween != 0;
    if (wasPlaying)
        engine().tweens().cancel(m_tween);
    m_tween = 0;
    pose(0);
    // A panel closed while its mark plays takes the mark with it for good, so opening the panel
    // later does not announce an old payment again. (Hidden by itself or shown anew, the mark is
    // already hidden; torn down with the scene, its parent is still shown and nothing changes.)
    platform::GameObject& self = gameObject();
    if (wasPlaying && self.activeSelf() && self.parent() && !self.parent()->activeInHierarchy())
        self.setActive(false);
}

void RisingMark::pose(float t) {
    // Fast at first, settling as it goes (ease out), so the number reads as popping up.
    float eased = 1 - (1 - t) * (1 - t);
    gameObject().rect.anchoredPosition = {m_base.x, m_base.y - rise * eased};
    if (group)
        group->alpha = t <= fadeFrom ? 1.0f : std::max(0.0f, 1 - (t - fadeFrom) / (1 - fadeFrom));
}

void RisingMark::finish() {
    m_tween = 0;
    // Out of sight by itself: hidden, so that the next payment's showing plays it again.
    gameObject().setActive(false);
}

const platform::ClassInfo& RisingMark::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<RisingMark>("RisingMark")
                                                .field("seconds", &RisingMark::seconds)
                                                .field("rise", &RisingMark::rise)
                                                .op("isPlaying", &RisingMark::isPlaying)
                                                .build();
    return info;
}

} // namespace zarvello::ui
