#pragma once
// What an online duel pays the player once the room's rules have decided it: from the stake the
// player chose and paid (its stake-table row), never from a value a room holds, and from the
// winner the rules named (0: a draw). Pure, so the room rules' tests can check the coins too.

#include <cstdint>

namespace zarvello::duel {

struct Settlement {
    enum class Result { Won, Lost, Drawn } result = Result::Lost;
    std::int64_t coins = 0; // what the wallet awards: the prize, the stake back, or nothing
};

inline Settlement settle(std::int32_t chosenStake, std::int32_t winner, std::int32_t localActor) {
    if (chosenStake <= 0)
        return {};
    if (winner == 0)
        return {Settlement::Result::Drawn, chosenStake};
    if (winner == localActor)
        return {Settlement::Result::Won, 2 * std::int64_t{chosenStake}};
    return {};
}

} // namespace zarvello::duel
