#pragma once

#include "duel/MultiplayerCountdownTimer.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Text.h"

namespace zarvello {

// While the start countdown runs, its line says what happens next: the waiting line under it
// (which keeps its wording) is not drawn beside it.
class StatusLineYieldsToCountdown final : public platform::Component {
  public:
    platform::Text* waiting = nullptr;
    StartCountdownTimer* countdown = nullptr;

    void lateUpdate() override {
        bool counting = countdown && countdown->isTimerRunning;
        if (waiting && waiting->enabled() == counting)
            waiting->setEnabled(!counting);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<StatusLineYieldsToCountdown>("StatusLineYieldsToCountdown").build();
        return info;
    }
};

} // namespace zarvello
