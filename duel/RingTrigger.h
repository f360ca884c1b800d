#pragma once
// The ring trigger, a physics prop: whenever an object tagged "Ring" enters it, the local player is
// credited one card of the running duel. The credit is published as RingEntered on the event hub
// (core/GameEvents.h), which the duel controller turns into AddPlayerCard(1); the trigger itself
// knows nothing of the duel, and with no duel running nobody listens. Objects with another tag
// pass through unreported. A ring that leaves and enters again is credited again.

#include "platform/physics/Trigger.h"

namespace zarvello {

class RingTrigger final : public platform::Trigger {
  public:
    static constexpr const char* ringTag = "Ring";

    const platform::ClassInfo& reflection() const override;

  protected:
    void onTriggerEnter(platform::GameObject& other) override;
};

} // namespace zarvello
