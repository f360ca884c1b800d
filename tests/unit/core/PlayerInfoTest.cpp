// The player profile record: initial values against load defaults, the exact keys and their
// order on load and save, one batch per save, and stored values that are odd or unreadable.

#include "core/PlayerInfo.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/prefs/SqlitePrefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

using zarvello::PlayerInfo;

// Records every read and write in order, and whether a write happened inside a batch.
class RecordingPrefs : public platform::MemoryPrefs {
  public:
    // Each override notes the key and then lets MemoryPrefs do the work, so the recording does not
    // change what the profile loads or stores.
    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const override {
        reads.push_back(std::string(key));
        return MemoryPrefs::getInt(key, defaultValue);
    }
    // The suffix puts the type into the record, so a key read or written as the wrong type fails
    // the order comparison even when its name and place are right.
    std::string getString(std::string_view key, std::string_view defaultValue) const override {
        reads.push_back(std::string(key) + " (string)");
        return MemoryPrefs::getString(key, defaultValue);
    }
    void setInt(std::string_view key, std::int32_t value) override {
        record(key, "");
        MemoryPrefs::setInt(key, value);
    }
    void setString(std::string_view key, std::string_view value) override {
        record(key, " (string)");
        MemoryPrefs::setString(key, value);
    }
    // Forgets the recorded calls alone. Stored values and the batch and save counts of the base
    // class stay, so tests compare those counts with an earlier reading.
    void clearRecord() {
        reads.clear();
        writes.clear();
        writesOutsideBatch = 0;
    }

    // Mutable because the getters that fill it are const.
    mutable std::vector<std::string> reads;
    std::vector<std::string> writes;
    int writesOutsideBatch = 0;

  private:
    // Runs before the value is stored and asks for the batch state at that moment, so a single
    // write made before the batch opens or after it closes is counted.
    void record(std::string_view key, const char* kind) {
        writes.push_back(std::string(key) + kind);
        if (!inBatch())
            ++writesOutsideBatch;
    }
};

// The numbers in the keys are zero-based like the array: "unlockedLevels0" to "unlockedLevels24",
// with level 8 under number 7.
std::vector<std::string> unlockKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 25; ++i)
        keys.push_back("unlockedLevels" + std::to_string(i));
    return keys;
}

// Joins the key groups in the order given, so the expected lists can share the power-up and unlock
// keys and spell out just the part that differs between loading and saving.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The order is part of the check. The counts go time first and then zoom, but the durations go
// zoom first and then time.
const std::vector<std::string> powerUpKeys = {"timePowerUp",         "zoomPowerUp",
                                              "hintPowerUp",         "autoFillPowerUp",
                                              "zoomPowerUpDuration", "timePowerUpDuration"};

class PlayerInfoTest : public testing::Test {
  protected:
    // PlayerInfo is static and outlives each test, so it is reset before use. The log is set
    // first, so lines written during the setup land in this fixture's log.
    void SetUp() override {
        platform::setLog(&log);
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
    }
    // PlayerInfo and the logger hold pointers to members of this fixture. They must be released
    // here, before those members are destroyed.
    void TearDown() override {
        PlayerInfo::bind(nullptr, nullptr);
        PlayerInfo::resetForTest();
        platform::setLog(nullptr);
    }
    // A second start of the game: the record is recreated and loads what the first one saved.
    void restart() {
        // The reset drops the values in memory but keeps the bound store and clock, so Init can
        // load from the same prefs.
        PlayerInfo::resetForTest();
        PlayerInfo::Init();
    }

    platform::Log log;
    RecordingPrefs prefs;
    // The date default lies 59 s before this time: 10:30:20 becomes 10:29:21, which is stored as
    // 10:29.
    platform::ManualClock clock{{2026, 12, 23, 10, 30, 20}};
};

TEST_F(PlayerInfoTest, InitialValuesHoldUntilInit) {
    // Values are changed before the reset, so the checks below show that it restores them and do
    // not merely see an untouched start.
    PlayerInfo::coins = 1;
    PlayerInfo::unlockedLevels[20] = 1;
    PlayerInfo::isBotModeActive = true;
    PlayerInfo::resetForTest();

    struct Case {
        const char* name;
        int actual, expected;
    };
    // These values hold before anything is loaded and differ from the load defaults in several
    // places: coins are 3000 here but 1000 after a first Init, and each power-up count is 0 here
    // but 1 there.
    const Case cases[] = {
        {"player_Level", PlayerInfo::player_Level, 1},
        {"playerLevelCurrentProgress", PlayerInfo::playerLevelCurrentProgress, 0},
        {"playerLevelTargetProgress", PlayerInfo::playerLevelTargetProgress, 0},
        {"coins", PlayerInfo::coins, 3000},
        {"gems", PlayerInfo::gems, 0},
        {"playerAvatarID", PlayerInfo::playerAvatarID, 0},
        {"playerCardsCollected", PlayerInfo::playerCardsCollected, 0},
        {"playerChallengesWon", PlayerInfo::playerChallengesWon, 0},
        {"cupsPosition", PlayerInfo::cupsPosition, 0},
        {"soundEffects", PlayerInfo::soundEffects, 1},
        {"music", PlayerInfo::music, 1},
        {"timePowerUp", PlayerInfo::timePowerUp, 0},
        {"zoomPowerUp", PlayerInfo::zoomPowerUp, 0},
        {"hintPowerUp", PlayerInfo::hintPowerUp, 0},
        {"autoFillPowerUp", PlayerInfo::autoFillPowerUp, 0},
        {"zoomPowerUpDuration", PlayerInfo::zoomPowerUpDuration, 0},
        {"timePowerUpDuration", PlayerInfo::timePowerUpDuration, 0},
        {"showLikeWindowAgain", PlayerInfo::showLikeWindowAgain, 1},
        {"gamePlayCounter", PlayerInfo::gamePlayCounter, 0},
        {"playerLevelTargetIncrement", PlayerInfo::playerLevelTargetIncrement, 10},
        {"levelTimeIncrement", PlayerInfo::levelTimeIncrement, 15},
        {"levelTargetIncrement", PlayerInfo::levelTargetIncrement, 1},
        {"powerUpPriceMultiplier", PlayerInfo::powerUpPriceMultiplier, 500},
        {"dailyBonusReward", PlayerInfo::dailyBonusReward, 5},
        {"connectFacebookReward", PlayerInfo::connectFacebookReward, 100},
        {"shareOnFacebookReward", PlayerInfo::shareOnFacebookReward, 100},
        {"inviteAaFriendReward", PlayerInfo::inviteAaFriendReward, 5},
        {"watchVideoReward", PlayerInfo::watchVideoReward, 250},
        {"currentLevel", PlayerInfo::currentLevel, 0},
        {"multPlayerTotalRings", PlayerInfo::multPlayerTotalRings, 24},
        {"botType", PlayerInfo::botType, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_FALSE(PlayerInfo::isBotModeActive);
    EXPECT_EQ(PlayerInfo::player_Name, "Player (You)");
    EXPECT_EQ(PlayerInfo::flagName, "");
    EXPECT_EQ(PlayerInfo::dailyRewarded, "");
    // Four levels are open before loading, while a first Init leaves just the first one open.
    EXPECT_EQ(PlayerInfo::unlockedLevels, (std::array<int, 25>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PlayerInfoTest, FirstRunLoadsTheDefaultsOfAFreshInstallAndWritesNothing) {
    PlayerInfo::Init();

    struct Case {
        const char* name;
        int actual, expected;
    };
    const Case cases[] = {
        {"coins", PlayerInfo::coins, 1000},
        {"gems", PlayerInfo::gems, 20},
        {"player_Level", PlayerInfo::player_Level, 1},
        {"playerLevelCurrentProgress", PlayerInfo::playerLevelCurrentProgress, 0},
        {"playerLevelTargetProgress", PlayerInfo::playerLevelTargetProgress, 10},
        {"timePowerUp", PlayerInfo::timePowerUp, 1},
        {"zoomPowerUp", PlayerInfo::zoomPowerUp, 1},
        {"hintPowerUp", PlayerInfo::hintPowerUp, 1},
        {"autoFillPowerUp", PlayerInfo::autoFillPowerUp, 1},
        {"zoomPowerUpDuration", PlayerInfo::zoomPowerUpDuration, 5},
        {"timePowerUpDuration", PlayerInfo::timePowerUpDuration, 3},
        {"soundEffects", PlayerInfo::soundEffects, 1},
        {"music", PlayerInfo::music, 1},
        {"playerAvatarID", PlayerInfo::playerAvatarID, 0},
        {"cupsPosition", PlayerInfo::cupsPosition, 0},
        {"gamePlayCounter", PlayerInfo::gamePlayCounter, 0},
        {"showLikeWindowAgain", PlayerInfo::showLikeWindowAgain, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_EQ(PlayerInfo::player_Name, "Player (You)");
    EXPECT_EQ(PlayerInfo::flagName, "");
    EXPECT_EQ(PlayerInfo::unlockedLevels, (std::array<int, 25>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Loading fills in defaults in memory without storing them. They reach the store when
    // SaveValues runs.
    EXPECT_TRUE(prefs.snapshot().empty());
    EXPECT_EQ(prefs.saveCount(), 0);
    EXPECT_TRUE(log.lines().empty()) << "a fresh install is not an error";
}

TEST_F(PlayerInfoTest, LoadReadsEveryKeyInItsOrder) {
    PlayerInfo::Init();
    const std::vector<std::string> expected = concat({
        powerUpKeys,
        unlockKeys(),
        {"soundEffects", "music", "player_Level", "playerLevelCurrentProgress", "playerLevelTargetProgress",
         "playerName (string)", "coins", "gems", "dailyRewarded (string)", "PA", "playerCardsCollected",
         "playerChallengesWon", "flagName (string)", "cupsPosition", "GAMEOVER", "RATEAPP"},
    });
    // Comparing the whole list also proves that no key is read twice and none is added. The last
    // two keys come in the opposite order when saving, so the two lists cannot be merged.
    EXPECT_EQ(prefs.reads, expected);
}

// Saving after a change of the flag alone rewrites the whole profile, in one batch, and asks for
// no flush.
TEST_F(PlayerInfoTest, SaveWritesEveryKeyInItsOrderAsOneBatch) {
    PlayerInfo::Init();
    // A first save fills the store, and clearing the record then leaves just the calls of the
    // second one. A save that wrote changed values alone would show a single key.
    PlayerInfo::SaveValues();
    prefs.clearRecord();
    // Kept as a starting point because the first save has already committed a batch and
    // clearRecord does not reset that count.
    const int batchesBefore = prefs.committedBatches();

    PlayerInfo::flagName = "fr";
    PlayerInfo::SaveValues();

    const std::vector<std::string> expected = concat({
        powerUpKeys,
        unlockKeys(),
        {"soundEffects", "music", "player_Level", "playerLevelCurrentProgress", "playerLevelTargetProgress",
         "playerName (string)", "coins", "gems", "dailyRewarded (string)", "PA", "playerCardsCollected",
         "playerChallengesWon", "flagName (string)", "cupsPosition", "RATEAPP", "GAMEOVER"},
    });
    EXPECT_EQ(prefs.writes, expected);
    EXPECT_EQ(prefs.writesOutsideBatch, 0);
    EXPECT_EQ(prefs.committedBatches(), batchesBefore + 1);
    EXPECT_FALSE(prefs.inBatch());
    EXPECT_EQ(prefs.saveCount(), 0);
    EXPECT_EQ(prefs.getString("flagName", ""), "fr");
    // The store holds one entry for each of the 47 expected keys: 6 for power-ups, 25 for levels
    // and 16 others. A key written under two names would raise the number.
    EXPECT_EQ(prefs.snapshot().size(), expected.size());
}

TEST_F(PlayerInfoTest, TargetProgressDefaultsToTheIncrementAndKeepsItsLevelUpValue) {
    // 7 differs from the usual increment of 10, so a load that used a fixed 10 would fail.
    PlayerInfo::playerLevelTargetIncrement = 7;
    PlayerInfo::Init();
    EXPECT_EQ(PlayerInfo::playerLevelTargetProgress, 7) << "the default is the increment at load time";

    // The first Init stored nothing, so this second one again finds no target and takes the new
    // increment. Had the 7 been written, it would win here.
    PlayerInfo::playerLevelTargetIncrement = 10;
    PlayerInfo::Init();
    EXPECT_EQ(PlayerInfo::playerLevelTargetProgress, 10);

    // A level-up to 3 as the level results make it.
    PlayerInfo::player_Level = 3;
    // 3 x 10 = 30. After the restart the stored 30 must win over the default of 10.
    PlayerInfo::playerLevelTargetProgress = PlayerInfo::player_Level * PlayerInfo::playerLevelTargetIncrement;
    PlayerInfo::SaveValues();
    EXPECT_EQ(prefs.getInt("playerLevelTargetProgress", 0), 30);
    restart();
    EXPECT_EQ(PlayerInfo::player_Level, 3);
    EXPECT_EQ(PlayerInfo::playerLevelTargetProgress, 30);
}

TEST_F(PlayerInfoTest, AnUnlockedEntrySevenReloadsWithLevelEightUnlockedAndTheOthersIntact) {
    prefs.setInt("unlockedLevels25", 1); // outside the array: neither loaded nor saved
    // Seeding the extra key was itself a recorded write and would break the count of zero below.
    prefs.clearRecord();
    PlayerInfo::Init();
    PlayerInfo::unlockedLevels[1] = 1;
    PlayerInfo::unlockedLevels[7] = 1;
    PlayerInfo::SaveValues();
    restart();
    // The reads cover two loads, the one before the save and the one in restart.
    for (const auto& keys : {prefs.reads, prefs.writes})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "unlockedLevels25"), 0);

    // Starts as all zeros. Entry 0 comes from the load default, and entries 1 and 7 were set by
    // the test; 2 and 3 are closed although they are open before the first Init.
    std::array<int, 25> expected{};
    expected[0] = expected[1] = expected[7] = 1;
    EXPECT_EQ(PlayerInfo::unlockedLevels, expected);
    EXPECT_EQ(prefs.getInt("unlockedLevels7", 0), 1);
    // Saving leaves keys it does not know in the store.
    EXPECT_EQ(prefs.getInt("unlockedLevels25", 0), 1);
}

// One start time and the text expected for it. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct DailyCase {
    const char* name;
    platform::LocalDateTime now;
    const char* expected;
};

class PlayerInfoDailyRewarded : public PlayerInfoTest, public testing::WithParamInterface<DailyCase> {};

// The seconds are cut off, not rounded. A load at 10:30:59 goes back to 10:30:00 and gives 10:30,
// while one at 10:30:58 goes back to 10:29:59 and gives 10:29.
TEST_P(PlayerInfoDailyRewarded, DefaultsToFiftyNineSecondsBeforeTheLoad) {
    clock.set(GetParam().now);
    PlayerInfo::Init();
    EXPECT_EQ(PlayerInfo::dailyRewarded, GetParam().expected);
}

// The subtraction has to carry through the calendar: 00:00:30 on 1 March 2026 becomes 23:59:31 on
// 28 February, but in 2024 the same step lands on 29 February. SingleDigits checks the leading
// zeros of day, month, hour and minute.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, PlayerInfoDailyRewarded,
    testing::Values(DailyCase{"SameMinute", {2026, 12, 23, 10, 30, 59}, "23-12-2026 10:30"},
                    DailyCase{"PreviousMinute", {2026, 12, 23, 10, 30, 58}, "23-12-2026 10:29"},
                    DailyCase{"PreviousDayAndMonth", {2026, 3, 1, 0, 0, 30}, "28-02-2026 23:59"},
                    DailyCase{"LeapDay", {2024, 3, 1, 0, 0, 10}, "29-02-2024 23:59"},
                    DailyCase{"PreviousYear", {2027, 1, 1, 0, 0, 58}, "31-12-2026 23:59"},
                    DailyCase{"SingleDigits", {2026, 5, 4, 3, 9, 59}, "04-05-2026 03:09"}),
    [](const testing::TestParamInfo<DailyCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerInfoTest, AStoredDailyRewardedLoadsVerbatim) {
    // The text is not parsed on load, so even "not a date" comes back as it was stored. Code that
    // reads it as a date must cope with that.
    for (const char* stored : {"01-02-2020 10:11", "", "not a date"}) {
        prefs.setString("dailyRewarded", stored);
        PlayerInfo::Init();
        EXPECT_EQ(PlayerInfo::dailyRewarded, stored);
    }
}

TEST_F(PlayerInfoTest, OddStoredValuesLoadUnchanged) {
    // Nothing is clamped: a negative balance and an unlock entry of 7 both load as they are. They
    // have the right type, so they also leave no log line.
    prefs.setInt("coins", -50);
    prefs.setInt("unlockedLevels3", 7);
    prefs.setInt("cupsPosition", 2);
    prefs.setString("playerName", "");
    PlayerInfo::Init();
    EXPECT_EQ(PlayerInfo::coins, -50);
    EXPECT_EQ(PlayerInfo::unlockedLevels[3], 7);
    EXPECT_EQ(PlayerInfo::cupsPosition, 2);
    EXPECT_EQ(PlayerInfo::player_Name, "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PlayerInfoTest, UnreadableStoredValuesLoadTheirDefaultsWithALogLine) {
    // Three kinds of unreadable value: text under a number key, a number too large for 32 bits,
    // and a number under a text key.
    prefs.setString("coins", "lots");
    // put stores the value as 64 bits, which setInt cannot do: 1 << 40 is far above the 32-bit
    // limit of 2147483647.
    prefs.put("gems", std::int64_t{1} << 40);
    prefs.setInt("playerName", 5);
    // 0 differs from the default of 1, so reading it back proves that it was loaded.
    prefs.setInt("music", 0);
    PlayerInfo::Init();
    EXPECT_EQ(PlayerInfo::coins, 1000);
    EXPECT_EQ(PlayerInfo::gems, 20);
    EXPECT_EQ(PlayerInfo::player_Name, "Player (You)");
    EXPECT_EQ(PlayerInfo::music, 0) << "readable values around the bad ones still load";
    // The quotes are part of the search, so a log line has to give the key in quotes and not just
    // mention the word.
    for (const char* key : {"\"coins\"", "\"gems\"", "\"playerName\""})
        EXPECT_TRUE(log.contains(key)) << key;
}

TEST_F(PlayerInfoTest, TransientValuesAreNeitherLoadedNorSaved) {
    // Values other than the initial ones are set before Init, so a load that touched them would
    // show.
    PlayerInfo::currentLevel = 4;
    PlayerInfo::multPlayerTotalRings = 12;
    PlayerInfo::isBotModeActive = true;
    PlayerInfo::botType = 2;
    PlayerInfo::Init();
    PlayerInfo::SaveValues();
    EXPECT_EQ(PlayerInfo::currentLevel, 4);
    EXPECT_EQ(PlayerInfo::multPlayerTotalRings, 12);
    EXPECT_TRUE(PlayerInfo::isBotModeActive);
    EXPECT_EQ(PlayerInfo::botType, 2);
    // The same 47 keys as in a full save; a transient value written by mistake would make it 48.
    EXPECT_EQ(prefs.snapshot().size(), 47u);
}

TEST_F(PlayerInfoTest, WithoutAStoreLoadAndSaveLogAndChangeNothing) {
    // Undoes the binding made in SetUp.
    PlayerInfo::bind(nullptr, nullptr);
    PlayerInfo::Init();
    PlayerInfo::SaveValues();
    // 3000 is the value before loading, so Init without a store does not even apply the load
    // defaults, which would give 1000.
    EXPECT_EQ(PlayerInfo::coins, 3000);
    EXPECT_TRUE(log.contains("no preference store bound"));
}

// The whole profile through the real store, as two starts of the game see it.
TEST_F(PlayerInfoTest, ASecondStartWithTheSqliteStoreKeepsTheProfile) {
    // The process id keeps test runs going on at the same time apart, and remove_all clears what
    // an earlier run with the same id may have left.
    auto dir = std::filesystem::temp_directory_path() / ("zv-playerinfo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        // The inner scope closes the first store before the second one opens the same file.
        // PlayerInfo still points at the closed store afterwards, so no load or save may run
        // before the next bind.
        platform::SqlitePrefs store(dir / "prefs.db");
        PlayerInfo::bind(&store, &clock);
        PlayerInfo::Init();
        PlayerInfo::player_Name = "Guest_4711";
        PlayerInfo::coins = 750;
        PlayerInfo::unlockedLevels[2] = 1;
        PlayerInfo::SaveValues();
    }
    PlayerInfo::resetForTest();
    // One hour later a newly computed default would be 11:29, so the 10:29 found below can only
    // come from the store.
    clock.advance(3600);
    {
        platform::SqlitePrefs store(dir / "prefs.db");
        PlayerInfo::bind(&store, &clock);
        PlayerInfo::Init();
        EXPECT_EQ(PlayerInfo::player_Name, "Guest_4711");
        EXPECT_EQ(PlayerInfo::coins, 750);
        EXPECT_EQ(PlayerInfo::gems, 20);
        EXPECT_EQ(PlayerInfo::unlockedLevels[2], 1);
        EXPECT_EQ(PlayerInfo::dailyRewarded, "23-12-2026 10:29") << "the first start's default was saved";
        // Unbinds while the store still exists, so PlayerInfo is not left pointing at a destroyed
        // object.
        PlayerInfo::bind(nullptr, nullptr);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
