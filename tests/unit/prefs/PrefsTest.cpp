// Behaviour every preference store shares, run against the memory store, the SQLite store and the
// whole-profile store of the browser page (with a writer that keeps the last text).

#include "platform/prefs/MemoryPrefs.h"
#include "platform/prefs/SnapshotPrefs.h"
#include "platform/prefs/SqlitePrefs.h"
#include "tests/unit/prefs/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using platform::PrefValue;

// A plain function pointer makes the store, so the table's lambdas must capture nothing. What a
// store needs comes in through the scratch folder, which just the SQLite entry uses.
struct StoreKind {
    const char* name;
    std::unique_ptr<platform::Prefs> (*make)(const prefstest::TempDir&);
};

// The names end up in the test names, so each must be unique and hold just letters, digits or
// underscores, as GoogleTest requires.
const StoreKind storeKinds[] = {
    {"Memory",
     [](const prefstest::TempDir&) -> std::unique_ptr<platform::Prefs> {
         return std::make_unique<platform::MemoryPrefs>();
     }},
    {"Sqlite",
     [](const prefstest::TempDir& dir) -> std::unique_ptr<platform::Prefs> {
         return std::make_unique<platform::SqlitePrefs>(dir / "prefs.db");
     }},
    {"Snapshot",
     [](const prefstest::TempDir&) -> std::unique_ptr<platform::Prefs> {
         // No earlier text is given, so the store starts empty. The writer reports success for
         // each text it is handed.
         return std::make_unique<platform::SnapshotPrefs>(std::nullopt,
                                                          [](const std::string&) { return true; });
     }},
};

// Member order matters: the log is installed before the store can write to it, and the folder
// exists before make() puts a file there. Destruction runs the other way, so the store closes
// before its folder is removed.
class PrefsContract : public testing::TestWithParam<StoreKind> {
  protected:
    prefstest::CapturedLog log;
    prefstest::TempDir dir;
    std::unique_ptr<platform::Prefs> prefs = GetParam().make(dir);
};

TEST_P(PrefsContract, MissingKeysReadAsTheCallersDefaultSilently) {
    EXPECT_FALSE(prefs->hasKey("coins"));
    // Two different defaults for the same key show that the first read does not store its default.
    // The empty snapshot below confirms it.
    EXPECT_EQ(prefs->getInt("coins", 1000), 1000);
    EXPECT_EQ(prefs->getInt("coins", -7), -7);
    EXPECT_EQ(prefs->getString("playerName", "Player (You)"), "Player (You)");
    EXPECT_TRUE(prefs->snapshot().empty());
    EXPECT_EQ(log.size(), 0u) << log.text();
}

TEST_P(PrefsContract, ValuesReadBackExactly) {
    const std::int32_t ints[] = {0, -1, 42, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()};
    // The last string is built with its length, 3, since a plain literal would end at the zero
    // byte. The one with the quote must be kept as text and not run as SQL.
    const std::string strings[] = {"", "Guest_42", "Zoë 🏆", "'); DROP TABLE prefs; --",
                                   std::string("a\0b", 3)};
    for (std::int32_t value : ints) {
        prefs->setInt("int", value);
        EXPECT_EQ(prefs->getInt("int", 99), value);
    }
    for (const std::string& value : strings) {
        prefs->setString("text", value);
        EXPECT_EQ(prefs->getString("text", "default"), value);
    }
    // Each write replaced the one before, so nine writes leave two keys, listed in sorted order.
    EXPECT_EQ(prefs->allKeys(), (std::vector<std::string>{"int", "text"}));
}

TEST_P(PrefsContract, ReadingTheOtherKindGivesTheDefaultAndLogs) {
    // The text looks like a number, yet it is not converted: getInt() gives 1000 and not 1500.
    prefs->setString("coins", "1500");
    EXPECT_EQ(prefs->getInt("coins", 1000), 1000);
    EXPECT_TRUE(log.contains("\"coins\" holds a string")) << log.text();

    prefs->setInt("playerName", 7);
    EXPECT_EQ(prefs->getString("playerName", "Player (You)"), "Player (You)");
    EXPECT_TRUE(log.contains("\"playerName\" holds an integer")) << log.text();

    // A write of the other kind replaces the value and its kind.
    prefs->setInt("coins", 1500);
    EXPECT_EQ(prefs->getInt("coins", 1000), 1500);
}

TEST_P(PrefsContract, DeleteAndSnapshot) {
    prefs->setInt("a", 1);
    prefs->setString("b", "two");
    prefs->setInt("c", 3);
    prefs->deleteKey("c");
    // Deleting a key that was never set must leave the other values as they are.
    prefs->deleteKey("never-there");
    EXPECT_FALSE(prefs->hasKey("c"));
    EXPECT_EQ(prefs->snapshot(),
              (platform::PrefsSnapshot{{"a", PrefValue{std::int64_t{1}}}, {"b", PrefValue{"two"}}}));
    prefs->deleteAll();
    EXPECT_TRUE(prefs->snapshot().empty());
}

TEST_P(PrefsContract, BatchesNestAndWritesAreVisibleInside) {
    prefs->beginBatch();
    prefs->beginBatch();
    prefs->setInt("coins", 5);
    EXPECT_EQ(prefs->getInt("coins", 0), 5);
    // The first commit just closes the inner level; the batch stays open until commits match
    // begins, two of each here.
    prefs->commitBatch();
    EXPECT_TRUE(prefs->inBatch());
    prefs->commitBatch();
    EXPECT_FALSE(prefs->inBatch());

    // An unpaired commit is a programmer error: logged, harmless.
    prefs->commitBatch();
    EXPECT_TRUE(log.contains("commitBatch() without beginBatch()")) << log.text();
    EXPECT_FALSE(prefs->inBatch());
    EXPECT_EQ(prefs->getInt("coins", 0), 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, PrefsContract, testing::ValuesIn(storeKinds),
                         [](const testing::TestParamInfo<StoreKind>& info) {
                             return std::string(info.param.name);
                         });

TEST(MemoryPrefs, IntegersOutsideThirtyTwoBitsReadAsDefault) {
    prefstest::CapturedLog log;
    platform::MemoryPrefs prefs;
    // The values are 2^40, 2147483648 and -2147483649. The last two lie one step outside the
    // range, so a check that is off by one fails here.
    const std::int64_t huge[] = {std::int64_t{1} << 40,
                                 std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
                                 std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1};
    for (std::int64_t value : huge) {
        // put() takes the 64-bit value as it is, which lets the test store what getInt() must
        // refuse.
        prefs.put("coins", value);
        EXPECT_EQ(prefs.getInt("coins", 1000), 1000) << value;
        EXPECT_TRUE(log.contains(std::to_string(value) + ", outside the 32-bit range")) << log.text();
        // The raw value stays visible to whoever lists the store.
        EXPECT_EQ(prefs.snapshot().at("coins"), PrefValue{value});
    }
}

} // namespace
