/*
 * Checks how events reach their targets, both through operations bound by name and through plain
 * listeners. A small component records each call as text, so one comparison covers which
 * operations ran, with which argument and in which order. The remaining tests change the set of
 * listeners or destroy a target, before or during an invoke, and look at what the event still
 * calls. The first test installs a log and uses a program-wide counter, so it resets the counter
 * at its start and removes the log at its end.
 */
#include <memory>

#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"

using namespace platform;
using test::box;

namespace {

class Menu : public Component {
  public:
    std::vector<std::string> calls;
    void playButton() { calls.push_back("play"); }
    // Tenths as a whole number keep float formatting out of the comparison: 0.5 is recorded as
    // "volume 5".
    void setVolume(float v) { calls.push_back("volume " + std::to_string(static_cast<int>(v * 10))); }
    void openLevel(int n) { calls.push_back("level " + std::to_string(n)); }
    const ClassInfo& reflection() const override {
        // Built on the first call and shared by all instances. The strings given here are the
        // names that addCall looks up, so renaming a method alone does not change what a binding
        // finds.
        static const ClassInfo info = Reflect<Menu>("Menu")
                                          .op("playButton", &Menu::playButton)
                                          .op("setVolume", &Menu::setVolume)
                                          .op("openLevel", &Menu::openLevel)
                                          .build();
        return info;
    }
};

TEST(Events, CallsResolveByNameAndUnresolvedOnesAreReported) {
    Log log;
    setLog(&log);
    // The counter is static and outlives each test, so without the reset, failures counted earlier
    // would add to the 3 expected below.
    EventBase::resetTotalUnresolved();
    GameObject root("root");
    auto& canvas = root.addChild("Canvas");
    Menu& menu = canvas.addChild("Managers").addComponent<Menu>();
    Button& play = canvas.addChild("Play").addComponent<Button>();
    Slider& volume = canvas.addChild("Volume").addComponent<Slider>();

    // The order of the rows matters: the report indexes and the recorded calls further down follow
    // it.
    struct Case {
        EventBase* event;
        const char* operation;
        ValueList arguments;
        bool resolves;
    } cases[] = {
        {&play.onClick, "playButton", {}, true},
        {&play.onClick, "openLevel", {Value(3)}, true},
        {&play.onClick, "plyButton", {}, false}, // misspelt
        {&play.onClick, "openLevel", {}, false}, // needs an argument a click does not pass
        {&play.onClick, "openLevel", {Value(1), Value(2)}, false},
        {&volume.onValueChanged, "setVolume", {}, true},  // takes the slider's value
        {&volume.onValueChanged, "playButton", {}, true}, // ignores it
    };
    for (auto& c : cases)
        EXPECT_EQ(c.event->addCall(menu, c.operation, c.arguments), c.resolves) << c.operation;
    EXPECT_EQ(EventBase::totalUnresolved(), 3u);
    EXPECT_TRUE(log.contains("Menu has no operation \"plyButton\""));

    // A failed call is still reported, so seven attempts give seven reports. Index 2 is the third
    // row, the misspelt name.
    std::vector<BindingReport> reports = collectBindings(root);
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_EQ(reports[2].source, "/Canvas/Play Button.onClick");
    EXPECT_EQ(reports[2].target, "/Canvas/Managers Menu");
    EXPECT_EQ(reports[2].operation, "plyButton");
    EXPECT_FALSE(reports[2].resolved);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](auto& r) { return !r.resolved; }), 3);

    play.press();
    volume.setValue(0.5f);
    // The click runs its two resolved calls in the order they were added, "play" and "level 3".
    // The slider then passes 0.5 to setVolume and runs playButton without an argument.
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"play", "level 3", "volume 5", "play"}));
    setLog(nullptr);
}

TEST(Events, ListenersRunAfterCallsAndScopedConnectionsEnd) {
    Event<int> event;
    std::vector<int> seen;
    int id = event.addListener([&](int v) { seen.push_back(v); });
    {
        ScopedConnection scoped = event.connect([&](int v) { seen.push_back(-v); });
        event.invoke(1);
    }
    event.invoke(2);
    event.removeListener(id);
    event.invoke(3);
    // The first invoke reaches both listeners in the order they were added, giving 1 and -1. The
    // scope then ends the negating one, so 2 comes alone, and 3 finds no listener left.
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 2}));

    // A connection that outlives its event disconnects harmlessly.
    ScopedConnection late;
    {
        Event<> shortLived;
        late = shortLived.connect([] {});
    }
    late.disconnect();
    EXPECT_FALSE(late.isConnected());
}

// A listener whose connection ends during an invoke (its owner destroyed by an earlier listener)
// is not called for the rest of it; one added during it is first called by the next invoke.
TEST(Events, ListenersGoneOrAddedDuringAnInvokeWaitForTheNextOne) {
    Event<int> event;
    std::vector<int> seen;
    // Held by pointer so that the first listener can destroy the connection in the middle of an
    // invoke.
    auto owner = std::make_unique<ScopedConnection>();
    ScopedConnection added;
    ScopedConnection first = event.connect([&](int v) {
        owner.reset();
        // Without this check the second invoke would connect again, and assigning to the handle
        // would replace the listener while the event is running.
        if (!added.isConnected())
            added = event.connect([&](int w) { seen.push_back(100 + w); });
        seen.push_back(v);
    });
    *owner = event.connect([&](int v) { seen.push_back(-v); });
    event.invoke(1);
    event.invoke(2);
    // The first invoke gives only 1: the negating listener is gone before its turn and the new one
    // has to wait. The second gives 2, then 100 + 2. The first and the added listener are the two
    // that remain.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 102}));
    EXPECT_EQ(event.listenerCount(), 2u);
}

TEST(Events, ACallToADestroyedTargetIsSkipped) {
    Event<> event;
    GameObject root("root");
    {
        GameObject holder("holder");
        Menu& menu = holder.addComponent<Menu>();
        EXPECT_TRUE(event.addCall(menu, "playButton"));
    }
    event.invoke(); // the target is gone: nothing to call, no crash
    // The binding stays in the list with an empty target, so code that walks the bindings has to
    // check the target before using it.
    EXPECT_EQ(event.bindings().size(), 1u);
    EXPECT_FALSE(event.bindings()[0].target);
}

} // namespace
