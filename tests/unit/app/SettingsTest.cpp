/*
 * Checks how settings are gathered from a TOML file, the environment and the command line, where a
 * later source overrides an earlier one, and how wrong values are refused. Small files are written
 * to the temp directory and arguments go through parseCommandLine, which fills a Settings with the
 * values and a Launch with the switches of the run. A result of -1 means the program goes on, and
 * 0 or more is an exit code. The table tests use fresh objects for each case but share the
 * process's environment and std::cerr, so both must be put back after a case.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/Settings.h"

using zarvello::Launch;
using zarvello::Settings;

namespace {
// The stream is a temporary that closes at the end of its statement, so the content is on disk
// before the path is returned. Using a name again replaces the old content.
std::string writeFile(const std::string& name, const std::string& content) {
    auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path) << content;
    return path.string();
}
int parse(std::vector<std::string> args, Settings& s, Launch& l) {
    // Must come before the pointers are taken, since inserting moves the strings and would leave
    // argv pointing at old places. The vector is the function's own copy, so the caller's list
    // stays as it was.
    args.insert(args.begin(), "zarvello");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return zarvello::parseCommandLine(static_cast<int>(argv.size()), argv.data(), s, l);
}
} // namespace

TEST(Settings, FileThenEnvironmentThenCommandLine) {
    std::string file = writeFile(
        "zv-settings-1.toml", "[room]\nurl = \"ws://file:1\"\nport = 7000\n[store]\nurl = \"from-file\"\n");
    Settings s;
    // Stands for the lowest layer; the file's room.url has to replace it.
    ASSERT_TRUE(s.set("room.url", "default"));
    auto loaded = s.loadFile(file);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(s.get("room.url"), "ws://file:1");
    EXPECT_EQ(s.getInt("room.port"), 7000);

    std::string env1 = "ZARVELLO_ROOM_URL=ws://env:2", env2 = "UNRELATED=1";
    // Has the form of the process environment: writable NAME=value strings closed by a null
    // pointer. ZARVELLO_ROOM_URL maps to room.url, and names without the prefix are passed over.
    char* environ[] = {env1.data(), env2.data(), nullptr};
    ASSERT_TRUE(s.loadEnvironment(environ).ok());
    EXPECT_EQ(s.get("room.url"), "ws://env:2");
    // The environment does not mention store.url, so the file's value survives the later layer.
    EXPECT_EQ(s.get("store.url"), "from-file");

    // Starts empty, so the file's values arrive through --config and are then overridden by the
    // more specific options.
    Settings cli;
    Launch launch;
    EXPECT_EQ(parse({"--config", file, "--room-url", "ws://cli:3", "--set", "store.url=from-cli",
                     "--headless", "--seed", "9", "--data-dir", "/tmp/zv"},
                    cli, launch),
              -1);
    EXPECT_EQ(cli.get("room.url"), "ws://cli:3");
    EXPECT_EQ(cli.get("store.url"), "from-cli");
    EXPECT_EQ(cli.get("data.dir"), "/tmp/zv");
    EXPECT_TRUE(launch.headless);
    EXPECT_EQ(launch.seed, 9u);
}

TEST(Settings, BadInputIsReportedNotGuessed) {
    struct Case {
        const char* content;
        // An empty part is found in any text, so for the broken section header just the failure is
        // checked, not the wording.
        const char* errorPart;
    } files[] = {{"[room]\nnope = 1\n", "unknown setting room.nope"},
                 {"[room\nurl = 1\n", ""},
                 {"url = \"x\"\n", "must be a [section]"},
                 {"[room]\nurl = [1, 2]\n", "must be a string"}};
    int n = 0;
    for (auto& c : files) {
        std::string file = writeFile("zv-settings-bad-" + std::to_string(n++) + ".toml", c.content);
        Settings s;
        auto loaded = s.loadFile(file);
        ASSERT_FALSE(loaded.ok()) << c.content;
        EXPECT_NE(loaded.message().find(c.errorPart), std::string::npos) << loaded.message();
    }
    Settings s;
    Launch l;
    EXPECT_EQ(parse({"--set", "no.such=1"}, s, l), 2);
    // Pins down that the program does not go on, but leaves the exact exit code open.
    EXPECT_EQ(parse({"--backend", "vulkan"}, s, l) >= 0, true);
    // This concerns loadFile itself. A file named with --config must exist, as a case of the next
    // test shows.
    EXPECT_TRUE(s.loadFile("/nonexistent/settings.toml").ok()); // a missing default file is fine
}

// Each wrong value stops the program with a message that names the key, where the value came from
// and what is allowed; the settings keep their defaults.
TEST(Settings, WrongValuesAreRefusedNamingKeySourceAndWhatIsAllowed) {
    struct Case {
        std::string file;                 // settings.toml content ("" = no --config)
        std::vector<std::string> env;     // ZARVELLO_* variables set for the case
        std::vector<std::string> args;    // more arguments
        std::vector<std::string> message; // parts the message must hold
    } cases[] = {
        {"",
         {},
         {"--set", "room.port=70000"},
         {"--set room.port=70000", "room.port", "from 1 to 65535", "70000"}},
        {"", {}, {"--set", "room.port=abc"}, {"--set room.port=abc", "a whole number from 1 to 65535"}},
        {"[room]\nport = 0\n", {}, {}, {"zv-settings-case.toml", "room.port", "from 1 to 65535"}},
        {"",
         {"ZARVELLO_ROOM_PORT=12ab"},
         {},
         {"environment variable ZARVELLO_ROOM_PORT", "room.port", "12ab"}},
        {"", {}, {"--room-url", "http://x"}, {"--room-url", "room.url", "ws://host:port or wss://host:port"}},
        {"[room]\nurl = \"http://x\"\n", {}, {}, {"zv-settings-case.toml", "room.url", "wss://"}},
        {"", {"ZARVELLO_ROOM_URL=ws://"}, {}, {"environment variable ZARVELLO_ROOM_URL", "room.url"}},
        {"",
         {},
         {"--set", "window.width=wide"},
         {"--set window.width=wide", "from 1 to 1000000", "\"wide\""}},
        {"", {}, {"--set", "window.width=-100"}, {"window.width", "from 1 to 1000000", "-100"}},
        {"",
         {"ZARVELLO_WINDOW_HEIGHT=0"},
         {},
         {"ZARVELLO_WINDOW_HEIGHT", "window.height", "from 1 to 1000000"}},
        {"[window]\nwidth = \"wide\"\n", {}, {}, {"zv-settings-case.toml", "window.width", "wide"}},
        {"[window]\nfullscreen = \"maybe\"\n", {}, {}, {"window.fullscreen", "1 or 0"}},
        {"[data]\ndir = 42\n",
         {},
         {},
         {"zv-settings-case.toml", "data.dir", "a string in quotes", "an integer"}},
        {"", {}, {"--config", "/nonexistent/zv-settings.toml"}, {"/nonexistent/zv-settings.toml", "no such"}},
        {"", {}, {"--frames", "-1"}, {"--frames", "-1"}},
        {"", {"ZARVELLO_ROOM_PROT=1"}, {}, {"environment variable ZARVELLO_ROOM_PROT", "no such setting"}},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (!c.file.empty()) {
            args.push_back("--config");
            // One fixed name for every case, because the expected messages quote it as the source
            // of the value.
            args.push_back(writeFile("zv-settings-case.toml", c.file));
        }
        // Splits NAME=value at the first "=" and sets it in the real environment, which
        // parseCommandLine reads.
        for (auto& e : c.env)
            setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
        std::ostringstream captured;
        // Catches the messages. The old buffer has to go back before captured is destroyed at the
        // end of the round, or std::cerr would write into a dead object.
        auto* old = std::cerr.rdbuf(captured.rdbuf());
        Settings s;
        Launch l;
        int code = parse(args, s, l);
        std::cerr.rdbuf(old);
        // A variable left behind would make the following cases fail for the wrong reason.
        for (auto& e : c.env)
            unsetenv(e.substr(0, e.find('=')).c_str());

        std::string message = captured.str();
        // Greater than 0 rules out both -1, which means go on, and 0, which means success.
        EXPECT_GT(code, 0) << message;
        for (auto& part : c.message)
            EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' not in: " << message;
    }
}

TEST(Settings, RightValuesAreKeptInTheirNormalForm) {
    std::string file =
        writeFile("zv-settings-good.toml",
                  "[window]\nwidth = 800\nfullscreen = true\n[room]\nurl = \"wss://duel.example:9350/x\"\n");
    Settings s;
    Launch l;
    // Takes values at the edge of what is allowed: port 65535 is the highest, and 0 frames is
    // accepted where -1 is refused.
    EXPECT_EQ(
        parse({"--config", file, "--set", "audio.enabled=off", "--set", "room.port=65535", "--frames", "0"},
              s, l),
        -1);
    EXPECT_EQ(s.getInt("window.width"), 800);
    EXPECT_TRUE(s.getBool("window.fullscreen"));
    // Switches are stored as "1" or "0", whichever word was given, so "off" reads back as "0".
    EXPECT_EQ(s.get("audio.enabled"), "0");
    EXPECT_EQ(s.get("room.port"), "65535");
    EXPECT_EQ(s.get("room.url"), "wss://duel.example:9350/x");
}

// --time-scale is for driven, paced runs only: a player's run (no --drive) cannot take it, and a
// value out of 1 to 100 is refused; the default is the wall clock's own pace.
TEST(Settings, TimeScaleOnlyWithADrivenPacedRunAndInItsRange) {
    // The refused cases leave out --drive, --realtime or both, or give a value outside the range
    // such as 0.5 or 101. Their scale of 0 is a filler that is not compared.
    struct Case {
        std::vector<std::string> args;
        bool accepted;
        double scale;
    } cases[] = {
        {{"--headless", "--drive", "--realtime"}, true, 1},
        {{"--headless", "--drive", "--realtime", "--time-scale", "4"}, true, 4},
        {{"--drive", "--realtime", "--time-scale", "2.5"}, true, 2.5},
        {{"--headless", "--drive", "--realtime", "--time-scale", "100"}, true, 100},
        {{"--time-scale", "4"}, false, 0},
        {{"--headless", "--time-scale", "4"}, false, 0},
        {{"--headless", "--drive", "--time-scale", "4"}, false, 0},
        {{"--realtime", "--time-scale", "4"}, false, 0},
        {{"--headless", "--drive", "--realtime", "--time-scale", "0"}, false, 0},
        {{"--headless", "--drive", "--realtime", "--time-scale", "0.5"}, false, 0},
        {{"--headless", "--drive", "--realtime", "--time-scale", "101"}, false, 0},
        {{"--headless", "--drive", "--realtime", "--time-scale", "-4"}, false, 0},
        {{"--headless", "--drive", "--realtime", "--time-scale", "fast"}, false, 0},
    };
    for (auto& c : cases) {
        std::string line;
        for (auto& a : c.args)
            line += a + " ";
        std::ostringstream captured;
        auto* old = std::cerr.rdbuf(captured.rdbuf());
        Settings s;
        Launch l;
        int code = parse(c.args, s, l);
        std::cerr.rdbuf(old);
        std::string message = captured.str();
        if (c.accepted) {
            EXPECT_EQ(code, -1) << line << message;
            // An exact comparison is fine, as 1, 2.5, 4 and 100 are all exact in binary. The first
            // case gives no --time-scale and so checks the default of 1.
            EXPECT_EQ(l.timeScale, c.scale) << line;
        } else {
            EXPECT_GT(code, 0) << line;
            // The message must name the option even when its value is fine and a companion switch
            // is what is lacking.
            EXPECT_NE(message.find("--time-scale"), std::string::npos) << line << message;
        }
    }
}
