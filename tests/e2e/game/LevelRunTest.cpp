// Level 1 played through the real program and the driver: menu → level button → drags → results.
#include <gtest/gtest.h>

#include <filesystem>

#include "DriverProcess.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Reads one field of whatever the target selects. A refused request gives null, which fails a
// comparison but throws when converted with get<int>() or a similar call.
json get(test::DriverProcess& game, const json& target, const std::string& field) {
    return game.send({{"cmd", "get"}, {"target", target}, {"field", field}})["value"];
}
// Selects the object by its component, so the tests need not know its path in the scene.
const json gameManager = {{"component", "GameManager"}};
} // namespace

// Plays one card from a fresh profile, solving it from the game's own state instead of from fixed
// moves, so the drags follow whichever card is on show. The ASSERT checks guard steps that later
// ones depend on; the EXPECT checks only record a result.
TEST(LevelRun, LevelOneFromTheMenuToTheEndControls) {
    char pattern[] = "/tmp/zarvello-level-XXXXXX";
    fs::path data = mkdtemp(pattern);
    {
        test::DriverProcess game({"--headless", "--drive", "--data-dir", data.string(), "--seed", "21"});
        ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        ASSERT_TRUE(game.send({{"cmd", "click"}, {"path", "/Canvas/Home/Play"}})["ok"]);
        game.send({{"cmd", "advance"}, {"seconds", 0.5}});
        ASSERT_TRUE(
            game.send({{"cmd", "click"}, {"path", "/Canvas/LevelSelection/Viewport/Levels/0"}})["ok"]);
        json entered = game.send({{"cmd", "until"}, {"scene", "SinglePlayer"}, {"timeout", 2}});
        ASSERT_TRUE(entered["ok"]) << entered.dump();
        // The game is counted on entering the level, before any card is solved.
        EXPECT_EQ(get(game, {{"static", "PlayerInfo"}}, "gamePlayCounter"), 1);
        game.send({{"cmd", "advance"}, {"frames", 2}});

        // Read the card on show and drag each cup into the slot its position in the id names.
        int card = get(game, gameManager, "currentCard").get<int>();
        // The field is a dotted path into the inventory: for card 3 it would be
        // "cardsInventoryItems.3.id".
        std::string id = get(game, {{"component", "CardsInventory"}},
                             "cardsInventoryItems." + std::to_string(card) + ".id")
                             .get<std::string>();
        bool vertical = get(game, gameManager, "isVerticalCard").get<bool>();
        ASSERT_EQ(id.size(), 5u);
        std::string table = vertical ? "CupsOnTheTableVertical" : "CupsOnTheTableHorizontal";
        // Characters count from 0 and slots from 1, so the first character's cup goes to Slot1 and
        // the fifth's to Slot5.
        for (std::size_t i = 0; i < id.size(); ++i) {
            std::string cup = std::string(1, id[i]);
            // The component filter leaves only draggable objects of that name. Exactly one must
            // remain, because its path becomes the start of the drag.
            json from = game.send({{"cmd", "find"}, {"name", cup}, {"component", "DragHandler"}})["objects"];
            ASSERT_EQ(from.size(), 1u) << cup;
            json drag =
                game.send({{"cmd", "drag"},
                           {"from", from[0]["path"]},
                           {"to", "/Canvas/InGameUi/Board/" + table + "/Slot" + std::to_string(i + 1)}});
            ASSERT_TRUE(drag["ok"]) << drag.dump();
        }
        // One frame lets the game notice the full table and count the card.
        game.send({{"cmd", "advance"}, {"frames", 1}});
        EXPECT_EQ(get(game, gameManager, "cardCount"), 1);

        // The level ends 1 s after the match; three stars for a quick finish; the end controls come.
        json ended = game.send(
            {{"cmd", "until"}, {"path", "/Canvas/LevelCompleted"}, {"active", true}, {"timeout", 3}});
        EXPECT_TRUE(ended["ok"]) << ended.dump();
        EXPECT_EQ(get(game, gameManager, "starsToShow"), 3);
        json controls = game.send({{"cmd", "until"},
                                   {"path", "/Canvas/LevelCompleted/Panel/NextLevel"},
                                   {"active", true},
                                   {"timeout", 10}});
        EXPECT_TRUE(controls["ok"]) << controls.dump();

        // The keys count levels from 0, so "Level 0" holds the three stars just earned. "Level 1"
        // must exist with 0 stars, since a missing key would read as null and not equal 0.
        json prefs = game.send({{"cmd", "prefs"}})["prefs"];
        EXPECT_EQ(prefs["unlockedLevels1"], 1);
        EXPECT_EQ(prefs["Level 0"], 3);
        EXPECT_EQ(prefs["Level 1"], 0);
        EXPECT_EQ(prefs["playerCardsCollected"], 1);
        EXPECT_EQ(prefs["playerLevelCurrentProgress"], 1);
        // Waits for the program to exit, so it no longer uses the data directory when that is
        // removed below.
        game.finish();
    }
    fs::remove_all(data);
}

// Unlike the test above, no time is advanced between opening the page and clicking the level.
TEST(LevelRun, ALevelButtonClickedRightAfterThePageOpensStartsTheLevel) {
    char pattern[] = "/tmp/zarvello-level-XXXXXX";
    fs::path data = mkdtemp(pattern);
    {
        test::DriverProcess game({"--headless", "--drive", "--data-dir", data.string(), "--seed", "5"});
        ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        ASSERT_TRUE(game.send({{"cmd", "click"}, {"path", "/Canvas/Home/Play"}})["ok"]);
        // The buttons are made by the page's first frame; a click the frame after must not be
        // answered "ok" and then dropped.
        json click = game.send({{"cmd", "click"}, {"path", "/Canvas/LevelSelection/Viewport/Levels/0"}});
        ASSERT_TRUE(click["ok"]) << click.dump();
        // The "ok" to the click is not enough: a click that was accepted but lost would show up
        // here, as the scene would not change within 0.5 s.
        json entered = game.send({{"cmd", "until"}, {"scene", "SinglePlayer"}, {"timeout", 0.5}});
        EXPECT_TRUE(entered["ok"]) << entered.dump();
        game.finish();
    }
    fs::remove_all(data);
}
