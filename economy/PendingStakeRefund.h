#pragma once
// Gives back, at start-up, a duel stake the last run paid for a match that never began (the game
// was killed or crashed while it searched, or during the start countdown). It sits on the social
// account's object in the first scene, after the account, whose creation step loads the profile:
// its own creation step then finds the profile and the pending stake in place (economy/Wallet.h).

#include "platform/engine/Component.h"

namespace zarvello::economy {

class PendingStakeRefund final : public platform::Component {
  public:
    void onCreate() override;
    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello::economy
