#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Settings.h"

using zarvello::Launch;
using zarvello::Settings;

namespace {
std::string writeFile(const std::string& name, const std::string& content) {
    auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path) << content;
    return path.string();
}
int parse(std::vector<std::string> args, Settings& s, Launch& l) {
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
    ASSERT_TRUE(s.set("room.url", "default"));
    std::string error;
    ASSERT_TRUE(s.loadFile(file, &error)) << error;
    EXPECT_EQ(s.get("room.url"), "ws://file:1");
    EXPECT_EQ(s.getInt("room.port"), 7000);

    std::string env1 = "ZARVELLO_ROOM_URL=ws://env:2", env2 = "UNRELATED=1";
    char* environ[] = {env1.data(), env2.data(), nullptr};
    s.loadEnvironment(environ);
    EXPECT_EQ(s.get("room.url"), "ws://env:2");
    EXPECT_EQ(s.get("store.url"), "from-file");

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
        const char* errorPart;
    } files[] = {{"[room]\nnope = 1\n", "unknown setting room.nope"},
                 {"[room\nurl = 1\n", ""},
                 {"url = \"x\"\n", "must be a [section]"},
                 {"[room]\nurl = [1, 2]\n", "must be a string"}};
    int n = 0;
    for (auto& c : files) {
        std::string file = writeFile("zv-settings-bad-" + std::to_string(n++) + ".toml", c.content);
        Settings s;
        std::string error;
        EXPECT_FALSE(s.loadFile(file, &error)) << c.content;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
    Settings s;
    Launch l;
    EXPECT_EQ(parse({"--set", "no.such=1"}, s, l), 2);
    EXPECT_EQ(parse({"--backend", "vulkan"}, s, l) >= 0, true);
    std::string error;
    EXPECT_TRUE(s.loadFile("/nonexistent/settings.toml", &error)); // a missing file is fine
}
