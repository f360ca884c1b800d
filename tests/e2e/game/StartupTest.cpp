// The real program under the driver: first start, the splash, a second start, bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DriverProcess.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Declare it before the DriverProcess that uses it, as every test here does: locals are destroyed
// in reverse order, so the process object goes first and the folder is removed after it.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zarvello-e2e-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Hands back the whole answer, not just the value, so callers still pick out "value" themselves.
json get(test::DriverProcess& game, const std::string& field) {
    return game.send({{"cmd", "get"}, {"target", {{"static", "PlayerInfo"}}}, {"field", field}});
}
} // namespace

TEST(Startup, FreshProfileSplashThenMenuAndTheNameIsKept) {
    TempDir data;
    std::string name;
    {
        // The inner block destroys this process object before the second start opens the same
        // folder.
        test::DriverProcess game({"--headless", "--drive", "--data-dir", data.path.string(), "--seed", "3"});
        // The bar shows for a second before any progress.
        json early = game.send({{"cmd", "advance"}, {"seconds", 0.5}});
        ASSERT_TRUE(early["ok"]) << early.dump();
        EXPECT_EQ(early["scene"], "SplashScene");
        json text = game.send({{"cmd", "get"},
                               {"target", {{"path", "/Canvas/LoadingText"}, {"component", "Text"}}},
                               {"field", "text"}});
        EXPECT_EQ(text["value"], "LOADING...0%") << text.dump();

        json menu = game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
        ASSERT_TRUE(menu["ok"]) << menu.dump();
        EXPECT_GE(menu["frame"].get<int>(), 60);
        // until answers after the menu's first whole frame: its balances already show.
        json coins = game.send({{"cmd", "get"},
                                {"target", {{"path", "/Canvas/Balances/Coins"}, {"component", "Text"}}},
                                {"field", "text"}});
        // The label holds formatted text with a thousands separator; the field read below is the
        // plain number 1000.
        EXPECT_EQ(coins["value"], "1,000") << coins.dump();

        EXPECT_EQ(get(game, "coins")["value"], 1000);
        EXPECT_EQ(get(game, "gems")["value"], 20);
        EXPECT_EQ(get(game, "player_Level")["value"], 1);
        EXPECT_EQ(get(game, "playerLevelTargetProgress")["value"], 10);
        json levels = get(game, "unlockedLevels")["value"];
        // An ASSERT, because the lines below index into the array.
        ASSERT_EQ(levels.size(), 25u);
        EXPECT_EQ(levels[0], 1);
        EXPECT_EQ(levels[1], 0);

        json prefs = game.send({{"cmd", "prefs"}})["prefs"];
        name = prefs.value("playerName", "");
        // rfind with position 0 can match only at the very start, so this is a prefix test. It
        // stops the test before substr(6) and stoi run on a name of another shape; "Guest_42"
        // gives 42.
        ASSERT_EQ(name.rfind("Guest_", 0), 0u) << prefs.dump();
        int number = std::stoi(name.substr(6));
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 9999);
        EXPECT_EQ(prefs["coins"], 1000);
        // The store has one key per level, counted from 0, so 24 is the last of the 25 entries
        // checked above.
        EXPECT_EQ(prefs["unlockedLevels24"], 0);
        EXPECT_EQ(game.finish(), 0);
    }
    // The seed differs from the first run's, so an equal name points to the stored profile and not
    // to a repeated random draw.
    test::DriverProcess again({"--headless", "--drive", "--data-dir", data.path.string(), "--seed", "4"});
    ASSERT_TRUE(again.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
    EXPECT_EQ(get(again, "player_Name")["value"], name);
}

TEST(Startup, BadRequestsAreAnsweredAndTheGameGoesOn) {
    TempDir data;
    // One process takes all the cases in turn, so each answer also shows that the bad line before
    // it did not end the game.
    test::DriverProcess game({"--headless", "--drive", "--data-dir", data.path.string()});
    struct Case {
        std::string line;
        std::string errorPart;
    } cases[] = {
        {"not json at all", "malformed"},
        {"[1,2,3]", "\"cmd\""},
        {R"({"cmd":"fly"})", "unknown command"},
        {R"({"cmd":"get","target":{"static":"Nope"},"field":"x"})", "no static record"},
        {R"({"cmd":"get","target":{"static":"PlayerInfo"},"field":"nothing"})", "no field"},
        {R"({"cmd":"set","target":{"static":"PlayerInfo"},"field":"coins","value":"lots"})",
         "expected a number"},
        {R"({"cmd":"set","target":{"static":"PlayerInfo"},"field":"coins","value":1e30})", "out of range"},
        {R"({"cmd":"click","path":"/No/Such"})", "no object"},
        {R"({"cmd":"advance","seconds":-4})", "out of range"},
        {R"({"cmd":"call","target":{"static":"PlayerInfo"},"method":"SaveValues","args":[1]})", "argument"},
        {R"({"cmd":"until","scene":"Nowhere","timeout":0.2})", "timeout"},
        {R"({"cmd":"clock","local":"yesterday"})", "local"},
    };
    for (auto& c : cases) {
        // The line goes out raw because send takes a json value, which could not carry the
        // malformed case. With exceptions off, an unreadable answer becomes a discarded value that
        // the next check reports.
        json answer = json::parse(game.raw(c.line), nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << c.line;
        EXPECT_FALSE(answer["ok"]) << c.line;
        // An answer object without "error" yields an empty string, in which no errorPart is found,
        // so the check fails with the answer printed.
        EXPECT_NE(answer.value("error", "").find(c.errorPart), std::string::npos)
            << c.line << " -> " << answer.dump();
    }
    // Neither rejected "set" of coins, "lots" or 1e30, may have changed the starting balance.
    EXPECT_EQ(get(game, "coins")["value"], 1000);
    EXPECT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
}

TEST(Startup, ACorruptStoreIsMovedAsideAndTheGameStarts) {
    TempDir data;
    {
        // The block closes the stream, so all the bytes are in the file before the game opens it.
        std::ofstream junk(data.path / "prefs.db", std::ios::binary);
        junk << std::string(4096, '\x7f') << "definitely not a database";
    }
    test::DriverProcess game({"--headless", "--drive", "--data-dir", data.path.string()});
    ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
    EXPECT_EQ(get(game, "coins")["value"], 1000);
    int aside = 0;
    // Only the part "corrupt" is looked for, so the rest of the name is free, but exactly one
    // entry may carry it.
    for (auto& entry : fs::directory_iterator(data.path))
        if (entry.path().filename().string().find("corrupt") != std::string::npos)
            ++aside;
    EXPECT_EQ(aside, 1);
}

// SIGTERM ends a run the way closing the window does, whatever the run: exit status 0.
TEST(Startup, SigtermEndsHeadlessAndDriverRunsWithZero) {
    for (bool drive : {false, true}) {
        TempDir data;
        std::vector<std::string> args{"--headless", "--data-dir", data.path.string()};
        if (drive)
            args.push_back("--drive");
        test::DriverProcess game(args);
        // The answer to "until" proves that the start-up is over. A run without the driver takes
        // no requests, so the other branch polls for a file instead.
        if (drive)
            ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        else {
            // The store appears once the stop signals are taken. A start-up slowed by the sanitizers
            // on a busy machine can take many seconds: a signal sent before would kill it unheard.
            for (int i = 0; i < 1200 && !fs::exists(data.path / "prefs.db"); ++i)
                usleep(50000);
            // The polling gives up after 1200 waits of 50 ms, about 60 seconds; a run that never
            // started then fails here and not as a wrong exit status.
            ASSERT_TRUE(fs::exists(data.path / "prefs.db")) << "the headless run never started";
        }
        // A result of 0 says only that the signal was sent; how the run ended comes from waitpid.
        ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
        // The driver is blocked reading its next request when the signal comes.
        int status = 0;
        ASSERT_EQ(waitpid(game.pid(), &status, 0), game.pid());
        // False if the signal itself killed the process. The exit status on the next line has a
        // meaning only when this holds.
        EXPECT_TRUE(WIFEXITED(status)) << (drive ? "driver" : "headless") << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << (drive ? "driver" : "headless");
        // waitpid has already reaped the child, so the pid no longer belongs to this run; the
        // object is told before its destructor runs at the end of the pass.
        game.forget();
    }
}
