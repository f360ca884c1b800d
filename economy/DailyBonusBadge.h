#pragma once

#include "economy/FreePointsScript.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

namespace zarvello {

// The menu's own sign of a daily bonus waiting: a badge on the button that opens the free rewards,
// so the player sees it without opening the panel (whose own badge is inside it).
class DailyBonusBadge final : public platform::Component {
  public:
    platform::GameObject* badge = nullptr;

    void lateUpdate() override {
        if (!badge)
            return;
        FreePointsScript* rewards = FreePointsScript::instance;
        bool waiting = rewards && rewards->isDailyBonusAvailable();
        if (badge->activeSelf() != waiting)
            badge->setActive(waiting);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<DailyBonusBadge>("DailyBonusBadge")
                                                    .field("badge", &DailyBonusBadge::badge)
                                                    .build();
        return info;
    }
};

} // namespace zarvello
