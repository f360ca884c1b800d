// The preference store as the player meets it: each way the data folder can be (fresh, damaged,
// cut short, read-only, not creatable), what the game then shows and says, and that a stored
// profile it cannot write is played on as it is and never changed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "DriverProcess.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `folder` with its size and a hash of its bytes: what "untouched" is checked
// against (readable in a failure message, unlike the bytes).
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (auto& entry : fs::recursive_directory_iterator(folder, error)) {
        std::string bytes = entry.is_regular_file() ? readBytes(entry.path()) : "";
        out[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? std::to_string(bytes.size()) + " bytes, hash " +
                                          std::to_string(std::hash<std::string>{}(bytes))
                                    : "folder";
    }
    return out;
}

void exec(const fs::path& store, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << message;
}

json playerField(test::DriverProcess& game, const std::string& field) {
    return game.send({{"cmd", "get"}, {"target", {{"static", "PlayerInfo"}}}, {"field", field}})["value"];
}

enum class Setup { fresh, damaged, truncated, readOnlyFolder, readOnlyFile, folderNotCreatable };

struct Case {
    const char* name;
    Setup setup;
    bool keepsStoredProfile; // the stored profile is what the game shows
    bool untouched;          // nothing in the folder may change, whatever the player does
    const char* notice;      // part of what the player is told, on screen and on stderr ("" : nothing)
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class StoreOpenModes : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarvello-store-XXXXXX";
        base = mkdtemp(pattern);
        // The game runs unprivileged (see ProcessOptions), so the folders must let it in.
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                  fs::perms::group_read | fs::perms::others_read);
        data = base / "data";
        fs::create_directory(data);
        makeStoredProfile();
    }
    void TearDown() override {
        std::error_code error;
        for (auto& entry : fs::recursive_directory_iterator(base, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(base, error);
    }

    // A profile saved by the game itself, then given level 8, a flag and a debt.
    void makeStoredProfile() {
        {
            test::DriverProcess game({"--headless", "--drive", "--data-dir", data.string()});
            ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
            ASSERT_EQ(game.finish(), 0);
        }
        exec(data / "prefs.db", "UPDATE prefs SET value = 1 WHERE key = 'unlockedLevels7';"
                                "UPDATE prefs SET value = -50 WHERE key = 'coins';"
                                "UPDATE prefs SET value = 'fr' WHERE key = 'flagName';"
                                "PRAGMA wal_checkpoint(TRUNCATE);");
        storedName = readName();
        // The folder belongs to the player who runs the game.
        if (geteuid() == 0) {
            for (const fs::path& path : {data, data / "prefs.db"})
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
    }
    std::string readName() {
        sqlite3* db = nullptr;
        sqlite3_open((data / "prefs.db").c_str(), &db);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'playerName'", -1, &select, nullptr);
        std::string name =
            sqlite3_step(select) == SQLITE_ROW ? (const char*)sqlite3_column_text(select, 0) : "";
        sqlite3_finalize(select);
        sqlite3_close(db);
        return name;
    }

    fs::path base, data;
    std::string storedName;
};

TEST_P(StoreOpenModes, ThePlayerIsToldOnceAndAStoreThatCannotBeWrittenIsNeverChanged) {
    const Case& c = GetParam();
    fs::path store = data / "prefs.db";
    fs::path dataDir = data;
    std::string original = readBytes(store);
    switch (c.setup) {
    case Setup::fresh:
        fs::remove(store);
        break;
    case Setup::damaged:
        std::ofstream(store, std::ios::binary | std::ios::trunc) << "this is not a database, just some bytes";
        break;
    case Setup::truncated:
        fs::resize_file(store, fs::file_size(store) / 2);
        break;
    case Setup::readOnlyFolder:
        fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        break;
    case Setup::readOnlyFile:
        fs::permissions(data, fs::perms::all); // the folder itself may be written
        fs::permissions(store, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
    case Setup::folderNotCreatable:
        dataDir = data / "sub" / "zarvello";
        fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        break;
    }
    std::string before = readBytes(store);
    auto folderBefore = contents(data);

    fs::path errors = base / "stderr.txt";
    {
        test::DriverProcess game({"--headless", "--drive", "--data-dir", dataDir.string()},
                                 {.stderrPath = errors.string(), .asUnprivileged = true});
        ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        json notice = game.send({{"cmd", "get"},
                                 {"target", {{"path", "/Notice/Panel/Text"}, {"component", "Text"}}},
                                 {"field", "text"}});
        if (*c.notice) {
            ASSERT_TRUE(notice["ok"]) << notice.dump();
            EXPECT_NE(notice["value"].get<std::string>().find(c.notice), std::string::npos) << notice.dump();
            // Closing it takes it away for good.
            EXPECT_TRUE(game.send({{"cmd", "click"}, {"path", "/Notice/Panel/OK"}})["ok"]);
            game.send({{"cmd", "advance"}, {"frames", 2}});
            EXPECT_TRUE(game.send({{"cmd", "find"}, {"path", "/Notice"}})["objects"].empty());
        } else {
            EXPECT_FALSE(notice["ok"]) << "no notice expected: " << notice.dump();
        }
        if (c.keepsStoredProfile) {
            EXPECT_EQ(playerField(game, "coins"), -50);
            EXPECT_EQ(playerField(game, "flagName"), "fr");
            EXPECT_EQ(playerField(game, "unlockedLevels")[7], 1);
            EXPECT_EQ(game.send({{"cmd", "prefs"}})["prefs"]["playerName"], storedName);
        } else {
            EXPECT_EQ(playerField(game, "coins"), 1000);
            EXPECT_EQ(playerField(game, "unlockedLevels")[7], 0);
        }
        // The player earns something and the game saves, as it does after every change.
        game.send(
            {{"cmd", "set"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "coins"}, {"value", 777}});
        game.send({{"cmd", "call"},
                   {"target", {{"static", "PlayerInfo"}}},
                   {"method", "SaveValues"},
                   {"args", json::array()}});
        EXPECT_EQ(game.finish(), 0) << "what the game said:\n" << readBytes(errors);
    }
    std::string said = readBytes(errors);
    if (*c.notice) {
        EXPECT_NE(said.find(c.notice), std::string::npos) << said;
    }
    if (c.untouched) {
        EXPECT_EQ(contents(data), folderBefore) << "the data folder was changed";
    }
    if (c.setup == Setup::damaged || c.setup == Setup::truncated) {
        // The damaged file is kept byte for byte under the name the player was told.
        std::size_t at = said.find("kept as ");
        ASSERT_NE(at, std::string::npos) << said;
        std::string kept = said.substr(at + 8, said.find(' ', at + 8) - at - 8);
        EXPECT_TRUE(readBytes(kept) == before) << kept << " differs from the damaged file";
    }
    if (c.setup == Setup::fresh) {
        EXPECT_TRUE(fs::exists(store));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, StoreOpenModes,
    testing::Values(
        Case{"Fresh", Setup::fresh, false, false, ""},
        Case{"Damaged", Setup::damaged, false, false, "could not be read. The damaged file was kept as"},
        Case{"Truncated", Setup::truncated, false, false, "could not be read. The damaged file was kept as"},
        Case{"ReadOnlyFolder", Setup::readOnlyFolder, true, true, "Progress will not be saved: the folder"},
        Case{"ReadOnlyFile", Setup::readOnlyFile, true, true, "Progress will not be saved: the file"},
        Case{"FolderNotCreatable", Setup::folderNotCreatable, false, true,
             "Progress will not be saved: the folder"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
