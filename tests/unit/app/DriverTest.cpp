// The driver's commands on a small scene, in-process: answer shapes, targets, input through the
// event system.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "core/PlayerInfo.h"
#include "core/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

using nlohmann::json;
using namespace platform;

namespace {

// An element type with its own reflection table, so a field path can go on from a list element
// into the card, as in cardsInventoryItems.1.id. The accessor returns a reference to a
// function-local static, so the table is built once and outlives the call.
struct Card {
    std::string id;
    static const ClassInfo& classInfo() {
        static const ClassInfo info = Reflect<Card>("card").field("id", &Card::id).build();
        return info;
    }
};

// Counts what reaches it, so a test can compare the driver's answers with real effects. Requests
// see the names given in reflection(), not the C++ identifiers, so renaming a string there breaks
// the requests and the button wiring that use it.
class Board final : public Component, public IDropHandler {
  public:
    std::vector<Card> cardsInventoryItems{{"12345"}, {"54321"}};
    int clicks = 0;
    int drops = 0;
    int escapes = 0;
    // Set by the scene builder in SetUp. A reference to an object is answered as that object's
    // path, here /Canvas/Board/Slot.
    GameObject* slot = nullptr;
    void pressed() { ++clicks; }
    int add(int a, int b) { return a + b; }
    void onDrop(PointerEventData&) override { ++drops; }
    // Runs once a frame, so escapes equals the number of frames in which the key was seen going
    // down. One key request has to give exactly 1.
    void update() override {
        if (engine().input().backKeyDown())
            ++escapes;
    }
    const ClassInfo& reflection() const override {
        static const ClassInfo info = Reflect<Board>("Board")
                                          .field("cardsInventoryItems", &Board::cardsInventoryItems)
                                          .field("clicks", &Board::clicks)
                                          .field("drops", &Board::drops)
                                          .field("escapes", &Board::escapes)
                                          .field("slot", &Board::slot)
                                          .op("pressed", &Board::pressed)
                                          .op("add", &Board::add)
                                          .build();
        return info;
    }
};

// Records the order of the drag events. It needs a CanvasGroup on the same object, because begin
// and end both use that component directly. It has no reflection() of its own, so a search for
// component "Cup" finds nothing and the tests reach it by tag, name or path.
class Cup final : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  public:
    std::vector<std::string> events;
    // Like the game's cups: a dragged cup catches no hits, so the slot under it gets the drop.
    void onBeginDrag(PointerEventData&) override {
        events.push_back("begin");
        gameObject().getComponent<CanvasGroup>()->blocksRaycasts = false;
    }
    void onDrag(PointerEventData& d) override {
        events.push_back("drag");
        // The cup follows the pointer, so it lies over the slot when the drag ends. Without the
        // blocksRaycasts switch it would catch the drop itself.
        gameObject().setPosition({d.position.x, d.position.y, 0});
    }
    void onEndDrag(PointerEventData&) override {
        events.push_back("end");
        // Undoes what onBeginDrag did; otherwise the cup would catch no hits after its first drag.
        gameObject().getComponent<CanvasGroup>()->blocksRaycasts = true;
    }
};

// Like the level buttons: a button that its script sets up in onStart, so a press before the start
// step is dropped.
class ReadyOnStart final : public Component {
  public:
    void onStart() override { gameObject().getComponent<Button>()->interactable = true; }
};

// Runs a real engine and UI on a hand-driven clock and in-memory prefs. Member order matters: the
// driver holds pointers to prefs, clock and engine and is declared after them, so it is destroyed
// before them. The same holds for ui, which is built on engine.
struct DriverFixture : ::testing::Test {
    MemoryPrefs prefs;
    ManualClock clock;
    Engine engine;
    UiSystem ui{engine};
    std::unique_ptr<zarvello::Driver> driver;
    // Neither pointer owns anything: the objects belong to the scene, and the scene builder fills
    // both pointers in.
    Board* board = nullptr;
    Cup* cup = nullptr;

    void SetUp() override {
        // PlayerInfo keeps its values in statics that outlive a fixture. Without the reset, the
        // 499 coins set in one test would still be there in the next.
        zarvello::PlayerInfo::resetForTest();
        zarvello::PlayerInfo::bind(&prefs, &clock);
        zarvello::core::registerCore();
        // The engine gets the same clock the driver's host gets, so a time set by the clock
        // command and the time passed by advance meet in one place.
        engine.services().clock = &clock;
        // The builder is stored here and runs when the scene loads, so board and cup are null
        // until the engine has started. It captures this, which holds because the engine is a
        // member of the same fixture.
        engine.scenes().setBuildList({{"Test", [this](Scene& s) {
                                           auto& canvas = s.create("Canvas");
                                           auto& b = s.create("Board", &canvas);
                                           // Arguments are x, y, width and height. The board fills
                                           // the whole canvas and is created first; Go and the cup
                                           // are later siblings and so lie above it, which lets a
                                           // click at Go's place reach Go.
                                           b.rect = RectTransform::fixed(0, 0, 1920, 1080);
                                           b.addComponent<Image>();
                                           board = &b.addComponent<Board>();
                                           auto& slot = s.create("Slot", &b);
                                           slot.rect = RectTransform::fixed(1000, 100, 200, 200);
                                           slot.addComponent<Image>();
                                           board->slot = &slot;
                                           auto& go = s.create("Go", &canvas);
                                           go.rect = RectTransform::fixed(100, 100, 200, 100);
                                           go.addComponent<Image>();
                                           go.addComponent<Text>().text = "Go!";
                                           // The call is bound by name and has to match the
                                           // "pressed" operation in Board::reflection().
                                           go.addComponent<Button>().onClick.addCall(*board, "pressed");
                                           auto& c = s.create("3", &canvas);
                                           c.setTag("Cup");
                                           c.rect = RectTransform::fixed(100, 600, 100, 100);
                                           c.addComponent<Image>();
                                           c.addComponent<CanvasGroup>();
                                           cup = &c.addComponent<Cup>();
                                       }}});
        engine.start();
        // The host gets an engine, prefs and a clock and nothing more. With such a host the
        // screenshot and ads commands are expected to be refused.
        zarvello::DriverHost host;
        host.engine = &engine;
        host.prefs = &prefs;
        host.clock = &clock;
        driver = std::make_unique<zarvello::Driver>(std::move(host));
    }
    void TearDown() override {
        // Prefs and clock die with the fixture while PlayerInfo lives on, so it has to let go of
        // both pointers here.
        zarvello::PlayerInfo::bind(nullptr, nullptr);
        zarvello::PlayerInfo::resetForTest();
    }
    // Goes through text both ways, as a real client would. An answer that is not valid JSON makes
    // parse throw, which fails the test.
    json send(const json& request) { return json::parse(driver->handle(request.dump())); }
};

} // namespace

TEST_F(DriverFixture, FindAndTreeDescribeObjects) {
    json byName = send({{"cmd", "find"}, {"name", "Go"}});
    ASSERT_TRUE(byName["ok"]);
    // Stops the test here if the count is wrong, since the next line takes element 0.
    ASSERT_EQ(byName["objects"].size(), 1u);
    json go = byName["objects"][0];
    EXPECT_EQ(go["path"], "/Canvas/Go");
    EXPECT_EQ(go["text"], "Go!");
    EXPECT_EQ(go["tag"], "Untagged");
    EXPECT_EQ(go["active"], true);
    EXPECT_EQ(go["activeInHierarchy"], true);
    EXPECT_EQ(go["rect"], (json{{"x", 100}, {"y", 100}, {"w", 200}, {"h", 100}}));
    EXPECT_NE(std::find(go["components"].begin(), go["components"].end(), "Button"), go["components"].end());

    EXPECT_EQ(send({{"cmd", "find"}, {"component", "Cup"}})["objects"].size(), 0u); // no table: "Component"
    EXPECT_EQ(send({{"cmd", "find"}, {"component", "Board"}})["objects"][0]["path"], "/Canvas/Board");
    EXPECT_EQ(send({{"cmd", "find"}, {"tag", "Cup"}})["objects"][0]["name"], "3");

    // The tree starts at a root node "/" that stands above the scene's own objects. Children come
    // in creation order, so the indexes 0, 0, 0 lead through Canvas and Board to Slot.
    json tree = send({{"cmd", "tree"}})["tree"];
    EXPECT_EQ(tree["path"], "/");
    ASSERT_FALSE(tree["children"].empty());
    EXPECT_EQ(tree["children"][0]["name"], "Canvas");
    EXPECT_EQ(tree["children"][0]["children"][0]["children"][0]["path"], "/Canvas/Board/Slot");
}

TEST_F(DriverFixture, GetSetAndCallByName) {
    // The path is read step by step: the list field, its zero-based index 1, then the card's id,
    // which gives "54321".
    json id =
        send({{"cmd", "get"}, {"target", {{"component", "Board"}}}, {"field", "cardsInventoryItems.1.id"}});
    EXPECT_EQ(id["value"], "54321");
    EXPECT_EQ(send({{"cmd", "get"}, {"target", {{"component", "Board"}}}, {"field", "slot"}})["value"],
              "/Canvas/Board/Slot");
    // A card is answered as an array of its field values, without keys, so the list reads
    // [["12345"],["54321"]].
    EXPECT_EQ(send({{"cmd", "get"},
                    {"target", {{"component", "Board"}}},
                    {"field", "cardsInventoryItems"}})["value"],
              (json{{"12345"}, {"54321"}}));
    json set =
        send({{"cmd", "set"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "coins"}, {"value", 499}});
    EXPECT_EQ(set["value"], 499);
    // Looks at the static itself, since the answer alone could merely echo the request.
    EXPECT_EQ(zarvello::PlayerInfo::coins, 499);
    json sum = send({{"cmd", "call"},
                     {"target", {{"path", "/Canvas/Board"}, {"component", "Board"}}},
                     {"method", "add"},
                     {"args", {2, 3}}});
    EXPECT_EQ(sum["value"], 5);
    // The coins reach the prefs through PlayerInfo's own SaveValues, called by name, and the prefs
    // command then reads them back.
    send({{"cmd", "call"}, {"target", {{"static", "PlayerInfo"}}}, {"method", "SaveValues"}});
    EXPECT_EQ(send({{"cmd", "prefs"}})["prefs"]["coins"], 499);
}

TEST_F(DriverFixture, InputGoesThroughTheEventSystem) {
    ASSERT_TRUE(send({{"cmd", "click"}, {"path", "/Canvas/Go"}})["ok"]);
    EXPECT_EQ(board->clicks, 1);
    // A click on something that is not a button reaches no button.
    send({{"cmd", "click"}, {"path", "/Canvas/Board/Slot"}});
    EXPECT_EQ(board->clicks, 1);

    ASSERT_TRUE(send({{"cmd", "drag"}, {"from", "/Canvas/3"}, {"to", "/Canvas/Board/Slot"}})["ok"]);
    // Guards front() and back(), which are undefined on an empty vector. The number of "drag"
    // events in between is left open.
    ASSERT_FALSE(cup->events.empty());
    EXPECT_EQ(cup->events.front(), "begin");
    EXPECT_EQ(cup->events.back(), "end");
    EXPECT_EQ(board->drops, 1); // the slot does not take drops; its ancestor the board does

    send({{"cmd", "key"}, {"name", "escape"}});
    EXPECT_EQ(board->escapes, 1);
}

TEST_F(DriverFixture, TimeClockLogAndStats) {
    // Half a second is 30 frames of 1/60 s. The id comes back unchanged, so a client can match
    // answers to requests.
    json a = send({{"id", 7}, {"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(a["id"], 7);
    EXPECT_EQ(a["frame"], 30);
    EXPECT_EQ(a["scene"], "Test");
    // The condition already holds, so no frame may be spent on it; the frame total of 150 further
    // down depends on that.
    EXPECT_TRUE(send(
        {{"cmd", "until"}, {"target", {{"component", "Board"}}}, {"field", "clicks"}, {"equals", 0}})["ok"]);
    EXPECT_EQ(send({{"cmd", "clock"}, {"local", "2026-12-23T10:30:20"}})["local"], "2026-12-23T10:30:20");
    // Two seconds are 120 frames, and the clock moves with them from 10:30:20 to 10:30:22.
    send({{"cmd", "advance"}, {"seconds", 2}});
    EXPECT_EQ(clock.now(), (LocalDateTime{2026, 12, 23, 10, 30, 22}));

    // Takes out the lines gathered so far, so that the next log request returns just what was
    // written in between.
    send({{"cmd", "log"}});
    debugLog("hello from the test");
    json lines = send({{"cmd", "log"}})["lines"];
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "hello from the test");

    json stats = send({{"cmd", "stats"}});
    // 30 frames from the first advance and 120 from the second; the other requests add none.
    EXPECT_EQ(stats["steps"]["frames"], 150);
    EXPECT_GT(stats["residentBytes"].get<long>(), 0);
    EXPECT_GE(stats["steps"]["p99"].get<double>(), stats["steps"]["median"].get<double>());
    // Every frame the driver ran, whole; a whole frame takes at least its steps.
    EXPECT_EQ(stats["wholeFrame"]["frames"], 150);
    EXPECT_GE(stats["wholeFrame"]["p99"].get<double>(), stats["wholeFrame"]["median"].get<double>());
    EXPECT_GE(stats["wholeFrame"]["median"].get<double>(), stats["steps"]["median"].get<double>());
    EXPECT_FALSE(send({{"cmd", "screenshot"}, {"file", "/tmp/x.png"}})["ok"]); // no renderer here
    EXPECT_FALSE(send({{"cmd", "ads"}})["ok"]);
}

TEST_F(DriverFixture, RequestsThatCannotBeCarriedOutAreRefusedAndChangeNothing) {
    engine.find("/Canvas/Go")->setActive(false);
    // Remembered and compared at the end, to show that the refused 2.5 left the coins as they
    // were.
    const int coins = zarvello::PlayerInfo::coins;
    // A request and a fragment its error must contain. Arguments are numbered from 1 in messages,
    // so the 2.5 in {1, 2.5} is "argument 2".
    struct Case {
        json request;
        std::string errorPart;
    } cases[] = {
        // Integer fields take whole numbers; 2.5 is not stored as 2.
        {{{"cmd", "set"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "coins"}, {"value", 2.5}},
         "expected a whole number, got 2.5"},
        {{{"cmd", "call"}, {"target", {{"component", "Board"}}}, {"method", "add"}, {"args", {1, 2.5}}},
         "argument 2: expected a whole number"},
        // A hidden button is not clicked, and neither is whatever lies under it.
        {{{"cmd", "click"}, {"path", "/Canvas/Go"}}, "/Canvas/Go is hidden (inactive)"},
        {{{"cmd", "log"}, {"all", "yes"}}, "\"all\" must be true or false, not \"yes\""},
        {{{"cmd", "key"}, {"name", "f13"}}, "unknown key \"f13\""},
        {{{"cmd", "advance"}, {"frames", 1.5}}, "\"frames\" must be a whole number"},
        {{{"cmd", "seed"}, {"n", -1}}, "seed needs a whole number"},
    };
    for (auto& c : cases) {
        json answer = send(c.request);
        EXPECT_FALSE(answer["ok"]) << c.request.dump();
        // An answer without an error gives "" here, and the search for the fragment then fails
        // with a readable message instead of a throw.
        std::string error = answer.value("error", "");
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.request.dump() << " -> " << error;
        // The JSON library's own error texts contain "exception", so this keeps raw library errors
        // out of the answers.
        EXPECT_EQ(error.find("exception"), std::string::npos) << error;
    }
    EXPECT_EQ(zarvello::PlayerInfo::coins, coins);
    EXPECT_EQ(board->clicks, 0);
    // Still 0, so neither the refused click nor the refused advance ran a frame.
    EXPECT_EQ(engine.frameCount(), 0);
}

TEST_F(DriverFixture, AClickLandsOnlyOnTheTopmostObjectAtItsCentre) {
    // A panel over the button: the click would reach the panel, so it is refused.
    Scene& scene = *engine.scenes().active();
    // Created last under Canvas, so it lies above Go and covers it completely.
    auto& cover = scene.create("Cover", engine.find("/Canvas"));
    cover.rect = RectTransform::fixed(0, 0, 1920, 1080);
    cover.addComponent<Image>();
    send({{"cmd", "advance"}, {"frames", 1}});
    json covered = send({{"cmd", "click"}, {"path", "/Canvas/Go"}});
    EXPECT_FALSE(covered["ok"]);
    EXPECT_NE(covered.value("error", "").find("would reach /Canvas/Cover"), std::string::npos)
        << covered.dump();
    EXPECT_EQ(board->clicks, 0);

    // A button made during the last frame gets the press only once its components have started.
    cover.setActive(false);
    // Lies over the board but clear of Go, which spans x from 100 to 300. No advance follows, so
    // its components have not started when the click is sent.
    auto& late = scene.create("Late", engine.find("/Canvas"));
    late.rect = RectTransform::fixed(600, 100, 200, 100);
    late.addComponent<Image>();
    auto& button = late.addComponent<Button>();
    button.onClick.addCall(*board, "pressed");
    // ReadyOnStart switches this back on in onStart. A press delivered before that would be
    // dropped and leave clicks at 0.
    button.interactable = false;
    late.addComponent<ReadyOnStart>();
    json clicked = send({{"cmd", "click"}, {"path", "/Canvas/Late"}});
    EXPECT_TRUE(clicked["ok"]) << clicked.dump();
    EXPECT_EQ(board->clicks, 1);
}

TEST_F(DriverFixture, HelpListsEveryCommandWithOneLine) {
    json help = send({{"cmd", "help"}});
    ASSERT_TRUE(help["ok"]);
    ASSERT_GE(help["commands"].size(), 20u);
    for (auto& c : help["commands"]) {
        std::string name = c["cmd"];
        EXPECT_FALSE(c["help"].get<std::string>().empty()) << name;
        EXPECT_EQ(c["help"].get<std::string>().find('\n'), std::string::npos) << name;
        // Sending quit would end the driver that the rest of the loop still needs.
        if (name == "quit")
            continue;
        // Every listed command is one the driver knows (it may still refuse missing arguments).
        json answer = send({{"cmd", name}});
        // A command that succeeds has no error, and the default "" passes as well.
        EXPECT_EQ(answer.value("error", "").find("unknown command"), std::string::npos) << name;
    }
    EXPECT_NE(send({{"cmd", "fly"}}).value("error", "").find("{\"cmd\":\"help\"}"), std::string::npos);
}

// A paced driver's frames fall due on a fixed schedule of 1/60 s ÷ the time scale of the wall
// clock: a frame run a little late keeps the schedule, a long stall is not caught up in a burst.
TEST(FramePacer, FramesFallDueEverySixtiethOfASecondOverTheTimeScale) {
    using namespace std::chrono;
    using zarvello::FramePacer;
    // An invented moment: the pacer is given its time points, so the test neither sleeps nor
    // depends on the machine's speed.
    const FramePacer::Clock::time_point start{seconds(1000)};
    for (double scale : {1.0, 2.0, 4.0, 10.0}) {
        FramePacer pacer(scale, start);
        auto period = duration_cast<nanoseconds>(pacer.period()).count();
        // At scale 1 the period is 16,666,666.67 ns, at scale 4 a quarter of that. The 2 ns leave
        // room for rounding to whole nanoseconds.
        EXPECT_NEAR(static_cast<double>(period), 1e9 / 60 / scale, 2.0) << scale;
        EXPECT_EQ(pacer.due(), start + pacer.period()) << scale;
        // On time, then 3 ms late: the next frames are still due on the schedule from the start.
        pacer.ran(pacer.due());
        // At scale 10 a period is about 1.67 ms, so 3 ms is more than a whole frame late and the
        // schedule must still hold.
        pacer.ran(pacer.due() + milliseconds(3));
        EXPECT_EQ(pacer.due(), start + 3 * pacer.period()) << scale;
        // A stall of 2 s: at most 100 ms of frames come at once, then the pace resumes.
        auto stalledUntil = pacer.due() + seconds(2);
        pacer.ran(stalledUntil);
        // The schedule restarts 100 ms before the end of the stall. At scale 1 that makes about 6
        // frames due at once, where 2 s of full catching up would be 120.
        EXPECT_EQ(pacer.due(), stalledUntil - FramePacer::maxCatchUp + pacer.period()) << scale;
    }
}
