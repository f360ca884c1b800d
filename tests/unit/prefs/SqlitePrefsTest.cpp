// The SQLite store: what survives a reopen, what a broken file turns into, and values written by
// someone else.

#include "platform/prefs/SqlitePrefs.h"
#include "platform/engine/Clock.h"
#include "tests/unit/prefs/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using platform::PrefValue;
using platform::SqlitePrefs;

// Binary mode keeps every byte as it stands. A file that cannot be opened reads as an empty
// string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, so the bytes are in the file before a store opens it. The parent
// folder must already exist, since a stream does not create one.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a store file directly, as another program would.
void execRaw(const fs::path& path, const char* sql) {
    // A failed ASSERT leaves just this helper, and the calling test goes on with a failure
    // recorded.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before SQLite frees it, and the result is checked after the close, so
    // failing SQL does not leave the file open.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << message;
}

// A store of several pages, closed cleanly so everything is in the main file.
void writeLargeStore(const fs::path& path) {
    // The batch is declared after the store and so is destroyed first: it commits while the store
    // is still open. The 400 values of 100 bytes come to 40000 bytes, enough for the damage done
    // below to hit stored rows.
    SqlitePrefs prefs(path);
    platform::PrefsBatch batch(prefs);
    for (int i = 0; i < 400; ++i)
        prefs.setString("key" + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26)));
}

// The store lies in a subfolder that does not exist yet, so opening it must create that folder
// too. Tests that write the file themselves create the folder first.
class SqlitePrefsTest : public testing::Test {
  protected:
    prefstest::CapturedLog log;
    prefstest::TempDir dir;
    fs::path store = dir / "profile" / "prefs.db";
};

TEST_F(SqlitePrefsTest, ValuesAndKindsSurviveAReopen) {
    {
        SqlitePrefs prefs(store);
        EXPECT_TRUE(prefs.isPersistent());
        prefs.setInt("coins", -250);
        prefs.setString("playerName", "Guest_17");
        prefs.setString("gone", "x");
        prefs.deleteKey("gone");
        // This batch ends with the block, just before the store closes, so "gems" must be
        // committed by then to show up after the reopen.
        platform::PrefsBatch batch(prefs);
        prefs.setInt("gems", 20);
    }
    SqlitePrefs prefs(store);
    EXPECT_EQ(prefs.snapshot(), (platform::PrefsSnapshot{{"coins", PrefValue{std::int64_t{-250}}},
                                                         {"gems", PrefValue{std::int64_t{20}}},
                                                         {"playerName", PrefValue{"Guest_17"}}}));
    EXPECT_TRUE(prefs.movedAsidePath().empty());
    EXPECT_EQ(log.size(), 0u) << log.text();
}

TEST_F(SqlitePrefsTest, AStoreClosedInsideABatchKeepsTheLastCommittedValues) {
    {
        SqlitePrefs prefs(store);
        prefs.setInt("coins", 1000);
        // This batch is left open on purpose. Closing the store must drop both writes, so "coins"
        // goes back to 1000 and "gems" never appears.
        prefs.beginBatch();
        prefs.setInt("coins", 0);
        prefs.setInt("gems", 99);
    }
    EXPECT_TRUE(log.contains("unfinished batch was dropped")) << log.text();
    SqlitePrefs prefs(store);
    EXPECT_EQ(prefs.getInt("coins", -1), 1000);
    EXPECT_FALSE(prefs.hasKey("gems"));
}

// save() must bring committed values into the main file itself, not only into the write-ahead
// log: a copy of the main file alone shows whether it did.
TEST_F(SqlitePrefsTest, SaveWritesTheMainFileAlsoWhenAskedInsideABatch) {
    SqlitePrefs prefs(store);
    prefs.setInt("coins", 1);
    prefs.save();
    prefs.beginBatch();
    prefs.setInt("coins", 2);
    // Asked inside the batch, save() must not expose the unfinished value: the copy taken next
    // still holds 1. The commit then brings the main file up to date without another save(), so
    // the second copy holds 2 and 3.
    prefs.save();
    prefs.setInt("gems", 3);
    // Just the main file is copied. Values that were still in the write-ahead log would be missing
    // from the copy.
    fs::copy_file(store, dir / "before-commit.db");
    prefs.commitBatch();
    fs::copy_file(store, dir / "after-commit.db");

    SqlitePrefs before(dir / "before-commit.db");
    EXPECT_EQ(before.getInt("coins", -1), 1);
    EXPECT_FALSE(before.hasKey("gems"));
    SqlitePrefs after(dir / "after-commit.db");
    EXPECT_EQ(after.getInt("coins", -1), 2);
    EXPECT_EQ(after.getInt("gems", -1), 3);
}

TEST_F(SqlitePrefsTest, ValuesWrittenBySomeoneElseLoadWhereTheyCanAndLogWhereTheyCannot) {
    { SqlitePrefs create(store); }
    // The rows cover integers too large and too small for 32 bits, a plain integer, a fraction, a
    // blob, NULL, and strings. 1099511627776 is 2^40.
    execRaw(store, "INSERT INTO prefs(key, value) VALUES ('coins', 1099511627776), ('gems', -3000000000),"
                   " ('music', 0), ('ratio', 0.5), ('blob', x'00ff'), ('nothing', NULL),"
                   " ('playerName', 'Ada'), ('cupsPosition', '1')");
    SqlitePrefs prefs(store);
    EXPECT_TRUE(prefs.movedAsidePath().empty());
    EXPECT_EQ(prefs.getInt("coins", 1000), 1000);
    EXPECT_EQ(prefs.getInt("gems", 20), 20);
    // The stored 0 must win over the default 1, so zero is not taken for a missing value.
    EXPECT_EQ(prefs.getInt("music", 1), 0);
    EXPECT_EQ(prefs.getString("playerName", ""), "Ada");
    // The row holds the text '1', which is not turned into a number: the default 0 comes back.
    EXPECT_EQ(prefs.getInt("cupsPosition", 0), 0);
    EXPECT_FALSE(prefs.hasKey("ratio"));
    EXPECT_FALSE(prefs.hasKey("blob"));
    for (const char* line :
         {"\"coins\" holds 1099511627776, outside the 32-bit range",
          "\"gems\" holds -3000000000, outside the 32-bit range", "\"ratio\" holds neither",
          "\"blob\" holds neither", "\"nothing\" holds neither", "\"cupsPosition\" holds a string"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();
    EXPECT_EQ(prefs.snapshot().at("coins"), PrefValue{std::int64_t{1} << 40});

    // Overwriting a refused value works like any write.
    prefs.setInt("coins", 1000);
    // The first store is still open here, so the new value must be visible to a second connection
    // without a close or a save().
    SqlitePrefs reopened(store);
    EXPECT_EQ(reopened.getInt("coins", 0), 1000);
}

// make() leaves a file at the given path that a store must refuse to use as it is.
struct BrokenFile {
    const char* name;
    void (*make)(const fs::path& store);
};

const BrokenFile brokenFiles[] = {
    {"NotADatabase", [](const fs::path& store) { writeBytes(store, "this is not a database, just text\n"); }},
    {"DamagedHeader",
     [](const fs::path& store) {
         writeLargeStore(store);
         std::string bytes = readBytes(store);
         // An SQLite file starts with a 16-byte format mark. Without it the file is not recognised
         // as a database, although its rows are still there.
         bytes.replace(0, 16, "Not SQLite fmt!");
         writeBytes(store, bytes);
     }},
    {"DamagedPages",
     [](const fs::path& store) {
         writeLargeStore(store);
         std::string bytes = readBytes(store);
         // Makes sure the range overwritten below lies well inside the file: it ends at byte
         // 16384, and the file must be longer than 20480.
         ASSERT_GT(bytes.size(), 5u * 4096);
         // The first 4096 bytes, which include the header, stay intact. The file still looks like
         // a database at its start, so the damage has to be found further in.
         for (std::size_t i = 4096; i < 4u * 4096; ++i)
             bytes[i] = static_cast<char>(0xA5 ^ (i * 31));
         writeBytes(store, bytes);
     }},
    {"Truncated",
     [](const fs::path& store) {
         writeLargeStore(store);
         std::string bytes = readBytes(store);
         // The header survives and still describes the full-size file, but the second half of the
         // data is gone.
         writeBytes(store, bytes.substr(0, bytes.size() / 2));
     }},
    {"ForeignTable",
     [](const fs::path& store) {
         // This is a sound database, but its table has no key and value columns. It must be set
         // aside like a damaged one and not altered.
         execRaw(store, "CREATE TABLE prefs(id INTEGER PRIMARY KEY, payload BLOB)");
     }},
};

class BrokenStore : public testing::TestWithParam<BrokenFile> {
  protected:
    prefstest::CapturedLog log;
    prefstest::TempDir dir;
    fs::path store = dir / "prefs.db";
    // A fixed clock makes the name of the moved file predictable: 2026-12-23 10:30:20 becomes the
    // ending 20261223-103020.
    platform::ManualClock clock{{2026, 12, 23, 10, 30, 20}};
};

TEST_P(BrokenStore, IsMovedAsideKeptAndReplacedByAFreshStore) {
    GetParam().make(store);
    // The bytes are read before the store opens, because opening moves the file away.
    const std::string original = readBytes(store);
    const fs::path aside = dir / "prefs.db.corrupt-20261223-103020";
    {
        SqlitePrefs prefs(store, &clock);
        EXPECT_TRUE(prefs.isPersistent());
        EXPECT_EQ(prefs.movedAsidePath(), aside);
        EXPECT_TRUE(log.contains("moved aside to " + aside.string())) << log.text();
        EXPECT_TRUE(prefs.snapshot().empty());
        // A write shows that the fresh store takes values; the reopen below shows that they last
        // and that nothing is moved a second time.
        prefs.setString("playerName", "Guest_5");
    }
    // Compared as a bool, so that a mismatch does not print two whole binary files.
    EXPECT_TRUE(readBytes(aside) == original) << "the moved-aside copy differs from the broken file";
    SqlitePrefs reopened(store, &clock);
    EXPECT_TRUE(reopened.movedAsidePath().empty());
    EXPECT_EQ(reopened.getString("playerName", ""), "Guest_5");
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenStore, testing::ValuesIn(brokenFiles),
                         [](const testing::TestParamInfo<BrokenFile>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SqlitePrefsTest, ASecondBrokenFileInTheSameSecondGetsItsOwnName) {
    platform::ManualClock clock{{2026, 12, 23, 10, 30, 20}};
    fs::path flat = dir / "prefs.db";
    // The second pass finds the first name taken, as the clock has not moved, and must add "-2".
    for (const char* expected : {"prefs.db.corrupt-20261223-103020", "prefs.db.corrupt-20261223-103020-2"}) {
        // The store of the pass before is closed by now, so the garbage replaces the fresh file it
        // left behind.
        writeBytes(flat, "garbage");
        SqlitePrefs prefs(flat, &clock);
        EXPECT_EQ(prefs.movedAsidePath(), dir / expected);
    }
    // The first copy must still be there after the second was moved.
    EXPECT_EQ(readBytes(dir / "prefs.db.corrupt-20261223-103020"), "garbage");
}

TEST_F(SqlitePrefsTest, AnEmptyFileIsAFreshStoreNotABrokenOne) {
    // writeBytes() cannot create the "profile" folder, so it is made here.
    fs::create_directories(store.parent_path());
    writeBytes(store, "");
    SqlitePrefs prefs(store);
    EXPECT_TRUE(prefs.isPersistent());
    EXPECT_TRUE(prefs.movedAsidePath().empty());
    prefs.setInt("coins", 1000);
    EXPECT_EQ(SqlitePrefs(store).getInt("coins", 0), 1000);
}

// Something in the way that is not a broken store: nothing is moved, the game runs on memory.
TEST_F(SqlitePrefsTest, AnUnusablePathRunsFromMemoryAndTouchesNothing) {
    // A folder stands where the store file should be, so no database can be opened there. The file
    // inside shows whether the folder was touched.
    fs::create_directories(store);
    writeBytes(store / "keep.txt", "mine");
    SqlitePrefs prefs(store);
    EXPECT_FALSE(prefs.isPersistent());
    EXPECT_TRUE(prefs.movedAsidePath().empty());
    EXPECT_TRUE(log.contains("changes are kept for this run only")) << log.text();
    // Batches and save() must still work with no file behind them, so callers need not ask
    // isPersistent() first.
    prefs.beginBatch();
    prefs.setInt("coins", 5);
    prefs.commitBatch();
    prefs.save();
    EXPECT_EQ(prefs.getInt("coins", 0), 5);
    EXPECT_EQ(readBytes(store / "keep.txt"), "mine");
}

} // namespace
