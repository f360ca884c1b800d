/*
 * Turns each request to pay, receive or hold a stake into a pair of new balances, and writes them
 * only if both currencies pass the check. Requests go through after(), which computes without side
 * effects, and then either to a log line or to commit(), the one place here that assigns the
 * balances. commit() updates the profile record, runs the purchase, saves, and then announces. The
 * pending stake lives beside the record in the preference store, and a missing store reads as no
 * stake.
 */
#include "economy/Wallet.h"

#include <limits>
#include <string>

#include "core/PlayerInfo.h"
#include "economy/EconomyEvents.h"
#include "platform/engine/EventHub.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"

namespace zarvello::economy {

namespace {

// The 32-bit limits are held as 64-bit values so that the comparisons below happen in 64 bits.
constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();

// No change of a 32-bit balance can be larger than the width of its range; anything larger is
// refused before the sum, which then stays far inside 64 bits and cannot wrap.
constexpr std::int64_t largestAmount = highest - lowest;

// One currency: `balance` − `price` + `gain`, or nullopt.
std::optional<std::int32_t> changed(std::int32_t balance, std::int64_t price, std::int64_t gain) {
    if (price < 0 || gain < 0 || price > largestAmount || gain > largestAmount)
        return std::nullopt;
    // The balance alone must cover the price; the gain does not count towards it. Balance 100,
    // price 150, gain 100 is refused, though the sum would be 50. A price of 0 skips the test, so
    // a negative balance can still receive: -50 with a gain of 80 becomes 30.
    if (price > 0 && balance < price)
        return std::nullopt;
    std::int64_t result = std::int64_t{balance} - price + gain;
    if (result < lowest || result > highest)
        return std::nullopt;
    // Loses nothing, since the range was tested just above.
    return static_cast<std::int32_t>(result);
}

std::string describe(Amount amount) {
    return std::to_string(amount.coins) + " coins, " + std::to_string(amount.gems) + " gems";
}

// Reads the balances itself, which is right only because a refusal comes before anything has
// moved.
void refused(std::string_view what, Amount price, Amount gain) {
    Balances now = Wallet::balances();
    platform::debugLog("Wallet: refused to " + std::string(what) + " (price " + describe(price) + ", gain " +
                       describe(gain) + ") with " + std::to_string(now.coins) + " coins, " +
                       std::to_string(now.gems) + " gems");
}

} // namespace

// The currencies are checked apart but succeed together: if the gems do not reach, a valid coin
// result is dropped too.
std::optional<Balances> Wallet::after(Balances now, Amount price, Amount gain) {
    auto coins = changed(now.coins, price.coins, gain.coins);
    auto gems = changed(now.gems, price.gems, gain.gems);
    if (!coins || !gems)
        return std::nullopt;
    return Balances{*coins, *gems};
}

Balances Wallet::balances() {
    return {PlayerInfo::coins, PlayerInfo::gems};
}

bool Wallet::canAfford(Amount price) const {
    return after(balances(), price, {}).has_value();
}

bool Wallet::spend(Amount price, const std::function<void()>& goods) {
    return change("spend", price, {}, goods);
}

bool Wallet::spend(Amount price, Amount gain) {
    return change("spend", price, gain, {});
}

bool Wallet::award(Amount amount) {
    return change("award", {}, amount, {});
}

bool Wallet::change(std::string_view what, Amount price, Amount gain, const std::function<void()>& goods) {
    auto next = after(balances(), price, gain);
    if (!next) {
        refused(what, price, gain);
        return false;
    }
    commit(*next, goods, std::nullopt);
    return true;
}

bool Wallet::payStake(std::int64_t fee) {
    std::int64_t earlier = pendingStake();
    auto next = after(balances(), coins(fee), coins(earlier));
    if (!next) {
        refused("pay the stake", coins(fee), coins(earlier));
        return false;
    }
    if (earlier > 0)
        platform::debugLog("Wallet: the stake of " + std::to_string(earlier) +
                           " coins for a match that never started is given back");
    // The new fee overwrites the earlier stake in the store, in the same save that returns it.
    // With 1,000 coins, 200 pending and a fee of 250, the balance becomes 950 and 250 is pending.
    commit(*next, {}, fee);
    return true;
}

bool Wallet::refund() {
    std::int64_t stake = pendingStake();
    if (stake <= 0)
        return false;
    auto next = after(balances(), {}, coins(stake));
    if (!next) {
        refused("refund the stake", {}, coins(stake));
        // The refusal means the balance has no room for the stake. Dropping the key keeps later
        // refunds from failing on it again.
        dropPendingStake("could not be given back");
        return false;
    }
    platform::debugLog("Wallet: the stake of " + std::to_string(stake) + " coins is given back");
    // The 0 removes the key in the same batch as the credit, so a second refund finds nothing to
    // give.
    commit(*next, {}, 0);
    return true;
}

// No balance changes here or in forfeitStake(): the fee left the coins when it was paid, and only
// the claim to get it back ends.
void Wallet::stakeInPlay() {
    dropPendingStake("is in play");
}

void Wallet::forfeitStake() {
    dropPendingStake("is forfeited");
}

std::int64_t Wallet::pendingStake() {
    platform::Prefs* prefs = PlayerInfo::prefs();
    std::int64_t stake = prefs ? prefs->getInt(PENDING_STAKE_KEY, 0) : 0;
    // A negative stored number counts as no stake, so callers get 0 or more.
    return stake > 0 ? stake : 0;
}

void Wallet::dropPendingStake(std::string_view why) {
    platform::Prefs* prefs = PlayerInfo::prefs();
    if (!prefs || !prefs->hasKey(PENDING_STAKE_KEY))
        return;
    // Logged before the deletion, because pendingStake() reads the key that is about to go.
    platform::debugLog("Wallet: the pending stake of " + std::to_string(pendingStake()) + " coins " +
                       std::string(why));
    prefs->deleteKey(PENDING_STAKE_KEY);
}

void Wallet::commit(Balances next, const std::function<void()>& goods, std::optional<std::int64_t> pending) {
    platform::Prefs* prefs = PlayerInfo::prefs();
    // One batch: after a crash the store holds the payment, what it bought and the pending stake
    // together, or none of them.
    std::optional<platform::PrefsBatch> batch;
    if (prefs)
        batch.emplace(*prefs);
    PlayerInfo::coins = next.coins;
    PlayerInfo::gems = next.gems;
    if (goods)
        goods();
    // Three cases: nullopt leaves the stored stake alone, as for purchases and awards; 0 removes
    // it; a positive fee replaces it. The cast fits because a fee is accepted only when a 32-bit
    // balance covers it.
    if (pending && prefs) {
        if (*pending > 0)
            prefs->setInt(PENDING_STAKE_KEY, static_cast<std::int32_t>(*pending));
        else
            prefs->deleteKey(PENDING_STAKE_KEY);
    }
    PlayerInfo::SaveValues();
    // The batch is closed before the event goes out, so listeners run after the save and their own
    // writes stay out of it.
    batch.reset();
    m_events.publish(BalancesChanged{});
}

} // namespace zarvello::economy
