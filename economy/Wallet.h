#pragma once
// The wallet: every change of the player's coins and gems goes through here. The shops, the free
// rewards, the duel's stakes and prizes and every refund ask it; nothing else writes
// PlayerInfo::coins or PlayerInfo::gems but loading the profile and the driver's "set".
//
// Each change is checked before anything moves, then saved once (PlayerInfo::SaveValues, in one
// batch with whatever the payment bought) and announced once (economy::BalancesChanged), so the
// balance counters redraw on the event instead of comparing the record every frame. A refused
// change moves nothing, saves nothing, announces nothing and leaves a line in the debug log.
//
// Checked arithmetic: amounts are 64-bit and must not be negative (a negative price would pay the
// player, a negative award would take from them); a balance must stay within 32 bits, so an award
// that would pass 2,147,483,647 is refused rather than wrapped. A prize computed from a room value
// is therefore passed as it is (2 × a hostile "WinCoins" cannot turn 900 coins negative).
//
// Stakes. A duel's fee is paid before the match exists. Until the match begins it is a pending
// stake, kept in the preference store (PENDING_STAKE_KEY) in the same batch as the payment, so a
// game killed while it searches finds it again at its next start and gives it back (refund()).
// The match beginning puts the stake in play for good (stakeInPlay()); leaving by the lobby's menu
// button or out of a duel forfeits it (forfeitStake()).
//
// The wallet holds no state of its own: the balances live in the profile record and the pending
// stake in the store, so a Wallet is a cheap view made where it is needed
// (`economy::Wallet(engine().events()).award(economy::coins(250))`).
//
// Thread safety: main thread only, like the profile record.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {
class EventHub;
}

namespace zarvello::economy {

// An amount of each currency; either may be zero.
struct Amount {
    std::int64_t coins = 0;
    std::int64_t gems = 0;
};
constexpr Amount coins(std::int64_t n) {
    return {.coins = n};
}
constexpr Amount gems(std::int64_t n) {
    return {.gems = n};
}

// The two balances as the profile record holds them.
struct Balances {
    std::int32_t coins = 0;
    std::int32_t gems = 0;
    bool operator==(const Balances&) const = default;
};

class Wallet {
  public:
    // The store key of the pending stake: the fee in coins, absent when nothing is pending.
    static constexpr std::string_view PENDING_STAKE_KEY = "pendingStake";

    explicit Wallet(platform::EventHub& events) : m_events(events) {}

    // The balances after paying `price` and receiving `gain`, or nullopt when the change is not
    // allowed: a negative amount, a price the balance does not cover, or a result past 32 bits.
    // Pure; every operation below is this rule plus the save and the event.
    static std::optional<Balances> after(Balances now, Amount price, Amount gain);

    static Balances balances();
    // Whether the balances cover `price` (exactly the price is enough; a negative price never is).
    bool canAfford(Amount price) const;

    // Pays `price`; `goods` (may be empty) changes what the payment buys, in the same save.
    bool spend(Amount price, const std::function<void()>& goods = {});
    // Pays `price` and receives `gain` as one change (a coin pack bought with gems).
    bool spend(Amount price, Amount gain);
    // Receives `amount` (a reward, a prize, a drawn match's stake).
    bool award(Amount amount);

    // Pays a duel's fee and keeps it as the pending stake. A stake still pending from an earlier
    // search (a connection lost while searching) is given back in the same change: it paid for a
    // match that never started.
    bool payStake(std::int64_t fee);
    // Gives the pending stake back: the back button while searching, a room that could not be
    // made, an opponent gone before an agreed rematch, and the next start after a crash. False,
    // changing nothing, when no stake is pending.
    bool refund();
    // The match the stake paid for began: the stake is in play and no longer comes back.
    void stakeInPlay();
    // The player walked away from the match the stake paid for: it stays spent.
    void forfeitStake();
    // The pending stake in coins, 0 when there is none.
    static std::int64_t pendingStake();

  private:
    // The change of spend() and award(): checked, then committed, or refused with a log line.
    bool change(std::string_view what, Amount price, Amount gain, const std::function<void()>& goods);
    // Moves the balances to `next`, runs `goods`, writes the pending stake when `pending` is set
    // (0 removes it), saves the record, and announces the change.
    void commit(Balances next, const std::function<void()>& goods, std::optional<std::int64_t> pending);
    void dropPendingStake(std::string_view why);

    platform::EventHub& m_events;
};

} // namespace zarvello::economy
