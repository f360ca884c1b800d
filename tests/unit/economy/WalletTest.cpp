// The wallet on the profile record and a memory store: checked arithmetic, one save and one event
// per change and none for a refusal, and the pending stake across a crash and a restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/PlayerInfo.h"
#include "economy/EconomyEvents.h"
#include "economy/Wallet.h"
#include "platform/engine/Clock.h"
#include "platform/engine/EventHub.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"

using zarvello::PlayerInfo;
using zarvello::economy::Amount;
using zarvello::economy::coins;
using zarvello::economy::gems;
using zarvello::economy::Wallet;

namespace {

constexpr std::int32_t maxBalance = std::numeric_limits<std::int32_t>::max();

class WalletFixture : public ::testing::Test {
  public:
    platform::Log log;
    // Stands for the file on disk: it outlives a "crash" of the record.
    platform::MemoryPrefs prefs;
    platform::ManualClock clock;
    platform::EventHub events;
    int announced = 0;
    platform::ScopedConnection listening;

    void SetUp() override {
        platform::setLog(&log);
        listening =
            events.subscribe<zarvello::economy::BalancesChanged>([this](const auto&) { ++announced; });
        start();
    }
    void TearDown() override {
        PlayerInfo::bind(nullptr, nullptr);
        PlayerInfo::resetForTest();
        platform::setLog(nullptr);
    }
    // The game starting: the record loads what the store holds (a fresh install's profile when
    // it holds nothing).
    void start() {
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        PlayerInfo::Init();
    }
    // Killed: whatever the record held in memory is gone, the store keeps what was written.
    void crashAndRestart() { start(); }
    void setBalances(std::int32_t c, std::int32_t g) {
        PlayerInfo::coins = c;
        PlayerInfo::gems = g;
    }
    int saved(const char* key) { return prefs.getInt(key, -1); }
};

} // namespace

TEST_F(WalletFixture, EveryChangeIsCheckedThenSavedAndAnnouncedOnce) {
    enum class Op { spend, exchange, award };
    struct Case {
        const char* name;
        std::int32_t coins, gems;
        Op op;
        Amount amount; // the price, or the award
        Amount gain;   // what an exchange gives for the price
        bool ok;
        std::int32_t coinsAfter, gemsAfter;
    } cases[] = {
        {"exactly the price is enough", 500, 0, Op::spend, coins(500), {}, true, 0, 0},
        {"one coin short", 499, 0, Op::spend, coins(500), {}, false, 499, 0},
        {"a negative price would pay the player", 100, 0, Op::spend, coins(-50), {}, false, 100, 0},
        {"a price past 32 bits is no wrap into a gift",
         100,
         0,
         Op::spend,
         coins(std::int64_t{1} << 32),
         {},
         false,
         100,
         0},
        {"a stored negative balance affords nothing", -50, 0, Op::spend, coins(1), {}, false, -50, 0},
        {"gems for a coin pack", 100, 20, Op::exchange, gems(20), coins(5000), true, 5100, 0},
        {"one gem short of a pack", 100, 19, Op::exchange, gems(20), coins(5000), false, 100, 19},
        {"a pack past the coin range costs nothing", maxBalance - 10, 20, Op::exchange, gems(20), coins(5000),
         false, maxBalance - 10, 20},
        {"an award up to the top of the range",
         maxBalance - 100,
         0,
         Op::award,
         coins(100),
         {},
         true,
         maxBalance,
         0},
        {"one coin past the range",
         maxBalance - 100,
         0,
         Op::award,
         coins(101),
         {},
         false,
         maxBalance - 100,
         0},
        // A hostile room's "WinCoins" of 1,500,000,000: twice that, wrapped in 32 bits, once
        // turned 900 coins into -1,294,966,396.
        {"a prize of twice a hostile stake",
         900,
         0,
         Op::award,
         coins(2 * std::int64_t{1'500'000'000}),
         {},
         false,
         900,
         0},
        {"a negative award would take coins", 900, 0, Op::award, coins(-100), {}, false, 900, 0},
        {"an award lifts a negative balance", -50, 0, Op::award, coins(100), {}, true, 50, 0},
        {"gems are checked like coins", 0, maxBalance, Op::award, gems(5), {}, false, 0, maxBalance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        setBalances(c.coins, c.gems);
        prefs.deleteAll();
        announced = 0;
        int levelBefore = PlayerInfo::timePowerUp;
        Wallet wallet(events);
        bool ok = false;
        switch (c.op) {
        case Op::spend:
            EXPECT_EQ(wallet.canAfford(c.amount), c.ok);
            // What the payment buys changes with it, in its save, or not at all.
            ok = wallet.spend(c.amount, [] { PlayerInfo::timePowerUp += 1; });
            EXPECT_EQ(PlayerInfo::timePowerUp, levelBefore + (c.ok ? 1 : 0));
            break;
        case Op::exchange:
            ok = wallet.spend(c.amount, c.gain);
            break;
        case Op::award:
            ok = wallet.award(c.amount);
            break;
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(PlayerInfo::coins, c.coinsAfter);
        EXPECT_EQ(PlayerInfo::gems, c.gemsAfter);
        EXPECT_EQ(announced, c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(saved("coins"), c.coinsAfter);
            EXPECT_EQ(saved("gems"), c.gemsAfter);
            if (c.op == Op::spend) {
                EXPECT_EQ(saved("timePowerUp"), levelBefore + 1);
            }
        } else {
            EXPECT_TRUE(prefs.snapshot().empty()) << "a refused change saves nothing";
        }
    }
}

// A fee of 100 from a fresh profile's 1000 coins, then what the player did before the game was
// killed; the next start gives the stake back only for a match that never began, and only once.
TEST_F(WalletFixture, APendingStakeOutlivesACrashAndComesBackAtTheNextStartUnlessTheMatchBegan) {
    struct Case {
        const char* name;
        void (*beforeTheCrash)(Wallet&);
        bool refundedAtStart;
        int coinsAfterRestart;
    } cases[] = {
        {"killed while searching", [](Wallet&) {}, true, 1000},
        {"killed during the match", [](Wallet& w) { w.stakeInPlay(); }, false, 900},
        {"left by the lobby's menu button", [](Wallet& w) { w.forfeitStake(); }, false, 900},
        {"given back by the back button", [](Wallet& w) { EXPECT_TRUE(w.refund()); }, false, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.deleteAll();
        start();
        ASSERT_EQ(PlayerInfo::coins, 1000);
        Wallet wallet(events);
        ASSERT_TRUE(wallet.payStake(100));
        EXPECT_EQ(saved("coins"), 900) << "paid and saved at once";
        EXPECT_EQ(Wallet::pendingStake(), 100);
        c.beforeTheCrash(wallet);

        crashAndRestart();
        announced = 0;
        bool refunded = Wallet(events).refund();
        EXPECT_EQ(refunded, c.refundedAtStart);
        EXPECT_EQ(PlayerInfo::coins, c.coinsAfterRestart);
        EXPECT_EQ(saved("coins"), c.coinsAfterRestart);
        EXPECT_EQ(Wallet::pendingStake(), 0);
        EXPECT_FALSE(prefs.hasKey(Wallet::PENDING_STAKE_KEY));
        EXPECT_EQ(announced, refunded ? 1 : 0);

        // A second start finds nothing more to give back.
        crashAndRestart();
        EXPECT_FALSE(Wallet(events).refund());
        EXPECT_EQ(PlayerInfo::coins, c.coinsAfterRestart);
    }
}

// A search ended by a lost connection leaves its stake pending; the next stake paid gives it back
// in the same change, so only the match being searched for is paid for.
TEST_F(WalletFixture, PayingAStakeGivesBackOneStillPendingFromAnEarlierSearch) {
    Wallet wallet(events);
    ASSERT_TRUE(wallet.payStake(100));
    announced = 0;
    ASSERT_TRUE(wallet.payStake(250));
    EXPECT_EQ(PlayerInfo::coins, 750);
    EXPECT_EQ(saved("coins"), 750);
    EXPECT_EQ(Wallet::pendingStake(), 250);
    EXPECT_EQ(announced, 1);

    // A stake the coins do not cover changes nothing, the pending one included.
    PlayerInfo::coins = 10;
    EXPECT_FALSE(wallet.payStake(500));
    EXPECT_EQ(PlayerInfo::coins, 10);
    EXPECT_EQ(Wallet::pendingStake(), 250);
}
