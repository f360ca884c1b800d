// The country detection through the real program: geoip.url names a local service, the menu's
// detection takes the flag from its answer and saves it, and the next run never asks again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DriverProcess.h"
#include "tests/support/HttpTestServer.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
json flagName(test::DriverProcess& game) {
    return game.send(
        {{"cmd", "get"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "flagName"}})["value"];
}
} // namespace

TEST(GeoIp, TheMenuTakesTheFlagFromTheConfiguredServiceOnce) {
    test::HttpTestServer server;
    server.route("/json", {200, "OK", {}, R"({"status":"success","countryCode":"PK","city":"Lahore"})"});
    const std::string setting = "geoip.url=" + server.url("/json");
    char pattern[] = "/tmp/zarvello-geoip-XXXXXX";
    fs::path data = mkdtemp(pattern);
    {
        test::DriverProcess game({"--headless", "--drive", "--data-dir", data.string(), "--set", setting});
        ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        // The answer comes in real time: frames until it is read (bounded).
        for (int i = 0; i < 300 && flagName(game) != "PK"; ++i) {
            game.send({{"cmd", "advance"}, {"frames", 2}});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(flagName(game), "PK");
        json enabled = game.send({{"cmd", "get"},
                                  {"target", {{"path", "/Canvas/Home/Profile/Flag"}, {"component", "Image"}}},
                                  {"field", "enabled"}});
        EXPECT_EQ(enabled["value"], true) << enabled.dump();
        EXPECT_EQ(server.requests("/json"), 1);
    }
    {
        test::DriverProcess again({"--headless", "--drive", "--data-dir", data.string(), "--set", setting});
        ASSERT_TRUE(again.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        again.send({{"cmd", "advance"}, {"seconds", 2}});
        EXPECT_EQ(flagName(again), "PK") << "saved";
    }
    EXPECT_EQ(server.requests("/json"), 1) << "a profile with a flag never asks";
    fs::remove_all(data);
}
