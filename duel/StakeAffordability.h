#pragma once

#include "core/PlayerInfo.h"
#include "duel/MatchSelectionInventory.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

namespace zarvello {

// Marks a stake the player cannot pay now with a line over its Play button. The button stays
// pressable: a press still gets the lobby's own "Not enough coins to start the match".
class StakeAffordability final : public platform::Component {
  public:
    MatchSelectionButton* stake = nullptr;
    platform::GameObject* shortNote = nullptr;

    void lateUpdate() override {
        const MatchSelectionInventory* stakes = MatchSelectionInventory::instance;
        if (!stake || !shortNote || !stakes)
            return;
        auto row = static_cast<std::size_t>(stake->buttonId);
        bool affordable = row >= stakes->entryFee.size() || PlayerInfo::coins >= stakes->entryFee[row];
        if (shortNote->activeSelf() == affordable)
            shortNote->setActive(!affordable);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<StakeAffordability>("StakeAffordability")
                                                    .field("shortNote", &StakeAffordability::shortNote)
                                                    .build();
        return info;
    }
};

} // namespace zarvello
