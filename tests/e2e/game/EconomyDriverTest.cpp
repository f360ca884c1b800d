// The economy through the real program and the driver: the shop's upgrade and the next level, the
// rewarded video scripted with {"cmd":"ads"}, the banner during a level, the daily bonus on the
// driver's clock, and the rate prompt across restarts.
#include <gtest/gtest.h>

#include <filesystem>

#include "DriverProcess.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Plays the game as a child process on a data directory made fresh for the case, sending JSON
// requests over its pipes and comparing the answers with exact balances, labels and saved prefs.
// The fixture owns the directory and a case owns its process, which therefore ends before TearDown
// deletes the files. Within a case the steps build on one another: balances are running totals,
// and a second start reads what the first one saved.
const json player = {{"static", "PlayerInfo"}};

class EconomyDriver : public testing::Test {
  protected:
    fs::path data;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/zarvello-economy-XXXXXX";
        data = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(data); }
    // The object is built straight in the caller's variable. Returning a named local instead could
    // copy it, and two destructors would then close the same pipes and wait for the same pid.
    test::DriverProcess start() {
        return test::DriverProcess({"--headless", "--drive", "--data-dir", data.string(), "--seed", "5"});
    }
    // A refusal is recorded with its request but does not stop the case. A game that has ended
    // shows up here too, since send() turns a missing answer into ok = false.
    static json ok(test::DriverProcess& game, const json& request) {
        json answer = game.send(request);
        EXPECT_TRUE(answer["ok"]) << request.dump() << " -> " << answer.dump();
        return answer;
    }
    // The answer's ok is not checked: without a value this gives null, which fails the comparison
    // with an expected number.
    static json get(test::DriverProcess& game, const std::string& field) {
        return game.send({{"cmd", "get"}, {"target", player}, {"field", field}})["value"];
    }
    // The two placeholders keep a missing object and an object without text apart from a text that
    // is really empty, which the shop case expects once its warning is gone.
    static std::string text(test::DriverProcess& game, const std::string& path) {
        json found = game.send({{"cmd", "find"}, {"path", path}})["objects"];
        return found.empty() ? "<none>" : found[0].value("text", "<no text>");
    }
    // False means hidden, hidden through a parent, or absent altogether, so a wrong path also
    // reads as not shown.
    static bool shown(test::DriverProcess& game, const std::string& path) {
        json found = game.send({{"cmd", "find"}, {"path", path}})["objects"];
        return !found.empty() && found[0]["activeInHierarchy"].get<bool>();
    }
};

TEST_F(EconomyDriver, AnUpgradeIsRefusedAt499PaidAt500AndShowsInTheNextLevel) {
    auto game = start();
    ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
    ok(game, {{"cmd", "set"}, {"target", player}, {"field", "coins"}, {"value", 499}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Home/ShopButton"}});
    EXPECT_EQ(text(game, "/Canvas/Shop/Panel/CoinPacks/Pack2/Value"), "5,000 Coins");
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Shop/Panel/PowerUps/Time/Upgrade"}});
    EXPECT_EQ(get(game, "coins"), 499);
    EXPECT_EQ(get(game, "timePowerUp"), 1);
    EXPECT_EQ(text(game, "/Canvas/Shop/Panel/Warning"), "\"Not enough coins, buy some coins first\"");
    ok(game, {{"cmd", "advance"}, {"seconds", 2.1}});
    EXPECT_EQ(text(game, "/Canvas/Shop/Panel/Warning"), "");

    // Exactly the price: 500 - 500 leaves 0, so a balance equal to the price must be accepted.
    ok(game, {{"cmd", "set"}, {"target", player}, {"field", "coins"}, {"value", 500}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Shop/Panel/PowerUps/Time/Upgrade"}});
    EXPECT_EQ(get(game, "coins"), 0);
    // Read from the saved prefs; the same 8 must come back as "Time: 8s" in the level below.
    EXPECT_EQ(game.send({{"cmd", "prefs"}})["prefs"]["timePowerUpDuration"], 8);
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Shop/Panel/Header/Close"}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Home/Play"}});
    game.send({{"cmd", "advance"}, {"seconds", 0.5}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/LevelSelection/Viewport/Levels/0"}});
    ok(game, {{"cmd", "until"}, {"scene", "SinglePlayer"}, {"timeout", 2}});
    json labels = game.send({{"cmd", "find"}, {"component", "Text"}})["objects"];
    bool found = false;
    for (const auto& o : labels)
        found = found || o.value("text", "") == "Time: 8s";
    EXPECT_TRUE(found);

    // The banner shows during the level and goes with it.
    ok(game, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_TRUE(ok(game, {{"cmd", "ads"}})["ads"]["bannerVisible"]);
    EXPECT_TRUE(shown(game, "/AdBanner"));
    ok(game, {{"cmd", "call"}, {"target", {{"component", "GameManager"}}}, {"method", "mainMenuButton"}});
    ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 2}});
    EXPECT_FALSE(ok(game, {{"cmd", "ads"}})["ads"]["bannerVisible"]);
    EXPECT_FALSE(shown(game, "/AdBanner"));
}

TEST_F(EconomyDriver, RewardedVideoPaysOnlyAFinishedOneAndOnlyOnce) {
    auto game = start();
    ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Home/FreeRewardsButton"}});
    const std::string button = "/Canvas/FreeRewards/Panel/Video/Button";

    ok(game, {{"cmd", "ads"}, {"videoReady", true}, {"result", "skipped"}});
    ok(game, {{"cmd", "click"}, {"path", button}});
    ok(game, {{"cmd", "advance"}, {"frames", 3}});
    EXPECT_EQ(get(game, "coins"), 1000);

    // videoReady is not sent again, so this relies on the setting made for the skipped video. One
    // reward gives 1000 + 250 = 1250; paying twice would give 1500.
    ok(game, {{"cmd", "ads"}, {"result", "finished"}, {"twice", true}});
    ok(game, {{"cmd", "click"}, {"path", button}});
    ok(game, {{"cmd", "advance"}, {"frames", 3}});
    EXPECT_EQ(get(game, "coins"), 1250);
    EXPECT_EQ(game.send({{"cmd", "prefs"}})["prefs"]["coins"], 1250);
    // The interstitial that follows a video covers the panel; its close button takes it away.
    if (shown(game, "/AdInterstitial"))
        ok(game, {{"cmd", "ads"}, {"press", "close"}});

    ok(game, {{"cmd", "ads"}, {"videoReady", false}});
    ok(game, {{"cmd", "click"}, {"path", button}});
    EXPECT_TRUE(shown(game, "/Canvas/FreeRewards/Panel/Video/NoVideo"));
    ok(game, {{"cmd", "advance"}, {"seconds", 3.1}});
    EXPECT_TRUE(shown(game, button));
    EXPECT_EQ(get(game, "coins"), 1250);

    // What the driver refuses changes nothing.
    for (json bad : {json{{"cmd", "ads"}, {"result", "maybe"}}, json{{"cmd", "ads"}, {"videoReady", 1}},
                     json{{"cmd", "ads"}, {"press", "skip"}}, json{{"cmd", "ads"}, {"bogus", true}}})
        EXPECT_FALSE(game.send(bad)["ok"]) << bad.dump();
    EXPECT_EQ(ok(game, {{"cmd", "ads"}})["ads"]["forcedVideo"], false);
}

TEST_F(EconomyDriver, DailyBonusFollowsTheClockToTheMinute) {
    auto game = start();
    ok(game, {{"cmd", "clock"}, {"local", "2026-12-23T10:30:20"}});
    ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Home/FreeRewardsButton"}});
    const std::string daily = "/Canvas/FreeRewards/Panel/Daily";
    // Set again because time may have passed while the menu loaded; the claim must fall within
    // 10:30 for the stamp below to match.
    ok(game, {{"cmd", "clock"}, {"local", "2026-12-23T10:30:20"}});
    ok(game, {{"cmd", "click"}, {"path", daily + "/Button"}});
    EXPECT_EQ(get(game, "gems"), 25);
    // The stamp is the claim's minute less one, with the seconds dropped: 10:30:20 is kept as
    // 10:29. The bonus is due again 24 hours after the stamp, at 10:29:00 the next day.
    EXPECT_EQ(get(game, "dailyRewarded"), "23-12-2026 10:29");
    // Countdowns run in whole minutes: at 10:28:59 one second is left, yet 10:29 - 10:28 shows as
    // "1m 0s". The last row's text is not compared, as the button is back by then.
    struct Case {
        const char* at;
        bool available;
        const char* countdown;
    } cases[] = {{"2026-12-24T08:45:00", false, "Next Available In\n1h 44m"},
                 {"2026-12-24T09:49:00", false, "Next Available In\n40m 0s"},
                 {"2026-12-24T10:28:59", false, "Next Available In\n1m 0s"},
                 {"2026-12-24T10:29:00", true, ""}};
    for (const auto& c : cases) {
        ok(game, {{"cmd", "clock"}, {"local", c.at}});
        // A frame has to run after the clock jumps, so that the panel can catch up before it is
        // read.
        ok(game, {{"cmd", "advance"}, {"frames", 1}});
        EXPECT_EQ(shown(game, daily + "/Button"), c.available) << c.at;
        if (!c.available) {
            EXPECT_EQ(text(game, daily + "/Countdown"), c.countdown) << c.at;
        }
    }
    ok(game, {{"cmd", "click"}, {"path", daily + "/Button"}});
    EXPECT_EQ(get(game, "gems"), 30);
}

TEST_F(EconomyDriver, TheRatePromptComesAfterFiveGamesAndNoEndsItForGood) {
    {
        auto game = start();
        ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
        EXPECT_FALSE(shown(game, "/Canvas/RatePrompt/Window"));
        ok(game, {{"cmd", "set"}, {"target", player}, {"field", "gamePlayCounter"}, {"value", 5}});
        // The counter has to be saved, because the next start is a new process that shares nothing
        // but the data directory.
        ok(game, {{"cmd", "call"}, {"target", player}, {"method", "SaveValues"}});
        ok(game, {{"cmd", "quit"}});
    }
    {
        auto game = start();
        ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
        ASSERT_TRUE(shown(game, "/Canvas/RatePrompt/Window"));
        ok(game, {{"cmd", "click"}, {"path", "/Canvas/RatePrompt/Window/Panel/LikeGame/No"}});
        EXPECT_FALSE(shown(game, "/Canvas/RatePrompt/Window"));
        ok(game, {{"cmd", "quit"}});
    }
    // A third process on the same directory: the refusal has to come from what was saved, not from
    // memory.
    auto game = start();
    ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
    EXPECT_FALSE(shown(game, "/Canvas/RatePrompt/Window"));
    EXPECT_EQ(get(game, "showLikeWindowAgain"), 0);
}

} // namespace

namespace {

TEST_F(EconomyDriver, SocialBonusesArePaidThroughTheOfflineAccount) {
    auto game = start();
    ok(game, {{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
    ok(game, {{"cmd", "click"}, {"path", "/Canvas/Home/FreeRewardsButton"}});
    const std::string panel = "/Canvas/FreeRewards/Panel";
    // Coins and gems are totals after the row, so the order matters: Connect and the accepted
    // Share add 100 coins apiece, the cancelled Share nothing, and Invite with three friends 5
    // gems.
    struct Case {
        const char* row;
        json answer;
        int coins, gems;
    } cases[] = {{"Connect", {{"answer", "accept"}, {"name", "Ada"}}, 1100, 20},
                 {"Share", {{"answer", "accept"}}, 1200, 20},
                 {"Share", {{"answer", "cancel"}}, 1200, 20},
                 {"Invite", {{"answer", "accept"}, {"friends", 3}}, 1200, 25}};
    for (const auto& c : cases) {
        json script = c.answer;
        script["cmd"] = "social";
        // The scripted answer must be in place before the click that asks for it.
        ok(game, script);
        ok(game, {{"cmd", "click"}, {"path", panel + "/" + c.row + "/Button"}});
        ok(game, {{"cmd", "advance"}, {"frames", 10}});
        EXPECT_EQ(get(game, "coins"), c.coins) << c.row << " " << c.answer.dump();
        EXPECT_EQ(get(game, "gems"), c.gems) << c.row << " " << c.answer.dump();
        // A bonus screen left open would still be up for the next row, so it is closed here; a row
        // that opens none skips this.
        if (shown(game, "/Canvas/BonusScreen"))
            ok(game, {{"cmd", "click"}, {"path", "/Canvas/BonusScreen/Panel/OK"}});
    }
    EXPECT_FALSE(shown(game, panel + "/Connect/Button")); // connected: no connect button
    json prefs = game.send({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(prefs["RewardReceived"], 1);
    EXPECT_EQ(prefs["FB_Connect"], 1);
    EXPECT_EQ(prefs["coins"], 1200);
}

} // namespace
