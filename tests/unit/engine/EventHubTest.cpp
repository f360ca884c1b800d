// The event hub and the scoped connection: order of delivery, subscribers that come and go during
// a delivery, publishing from a handler, and what a connection does when moved, replaced or left
// behind by its hub.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/EventHub.h"

using namespace platform;

namespace {

struct Scored {
    int points = 0;
};
struct Reset {};

// Writes "<name>:<points>" into a shared journal for every Scored it receives.
class Listener {
  public:
    Listener(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) {}
    void onScored(const Scored& e) {
        m_journal.push_back(m_name + ":" + std::to_string(e.points));
        if (action)
            action();
    }
    std::function<void()> action;
    ScopedConnection connection;

  private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

} // namespace

TEST(EventHub, DeliversToEverySubscriberOfTheTypeInTheOrderTheySubscribed) {
    EventHub hub;
    std::vector<std::string> journal;
    Listener a("a", journal), b("b", journal), c("c", journal);
    a.connection = hub.subscribe(a, &Listener::onScored);
    b.connection = hub.subscribe(b, &Listener::onScored);
    c.connection =
        hub.subscribe<Scored>([&](const Scored& e) { journal.push_back("c:" + std::to_string(e.points)); });
    int resets = 0;
    ScopedConnection onReset = hub.subscribe<Reset>([&](const Reset&) { ++resets; });

    hub.publish(Scored{3});
    hub.publish(Reset{});
    EXPECT_EQ(journal, (std::vector<std::string>{"a:3", "b:3", "c:3"}));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(hub.subscriberCount<Scored>(), 3u);

    // A type nobody subscribed to is published into the void.
    struct Unheard {};
    hub.publish(Unheard{});
    EXPECT_EQ(hub.subscriberCount<Unheard>(), 0u);
}

// Every way a subscriber can go during a delivery, each checked on a fresh hub: the one removed is
// never called for the rest of that delivery, and the others still are.
TEST(EventHub, ASubscriberGoneBeforeOrDuringAPublishIsNotCalled) {
    struct Case {
        const char* name;
        // Called by "first" during the delivery; may remove "second" in its own way.
        std::function<void(Listener& first, std::unique_ptr<Listener>& second)> during;
        std::vector<std::string> expected;
        std::size_t remaining; // subscribers left after the delivery
    } cases[] = {
        {"nothing happens",
         [](Listener&, std::unique_ptr<Listener>&) {},
         {"first:1", "second:1", "third:1"},
         3},
        {"second disconnected",
         [](Listener&, std::unique_ptr<Listener>& s) { s->connection.disconnect(); },
         {"first:1", "third:1"},
         2},
        {"second destroyed with its connection",
         [](Listener&, std::unique_ptr<Listener>& s) { s.reset(); },
         {"first:1", "third:1"},
         2},
        {"second's connection replaced",
         [](Listener&, std::unique_ptr<Listener>& s) { s->connection = {}; },
         {"first:1", "third:1"},
         2},
        {"first disconnects itself",
         [](Listener& f, std::unique_ptr<Listener>&) { f.connection.disconnect(); },
         {"first:1", "second:1", "third:1"},
         2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventHub hub;
        std::vector<std::string> journal;
        Listener first("first", journal), third("third", journal);
        auto second = std::make_unique<Listener>("second", journal);
        first.connection = hub.subscribe(first, &Listener::onScored);
        second->connection = hub.subscribe(*second, &Listener::onScored);
        third.connection = hub.subscribe(third, &Listener::onScored);
        first.action = [&] { c.during(first, second); };

        hub.publish(Scored{1});
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(hub.subscriberCount<Scored>(), c.remaining);
    }

    // Before a publish: a connection dropped or destroyed is simply not there.
    EventHub hub;
    std::vector<std::string> journal;
    Listener kept("kept", journal);
    kept.connection = hub.subscribe(kept, &Listener::onScored);
    {
        Listener gone("gone", journal);
        gone.connection = hub.subscribe(gone, &Listener::onScored);
    }
    Listener dropped("dropped", journal);
    dropped.connection = hub.subscribe(dropped, &Listener::onScored);
    dropped.connection.disconnect();
    hub.publish(Scored{2});
    EXPECT_EQ(journal, (std::vector<std::string>{"kept:2"}));
}

TEST(EventHub, ASubscriberAddedDuringAPublishWaitsForTheNextOne) {
    EventHub hub;
    std::vector<std::string> journal;
    Listener first("first", journal), late("late", journal);
    first.connection = hub.subscribe(first, &Listener::onScored);
    first.action = [&] {
        if (!late.connection.isConnected())
            late.connection = hub.subscribe(late, &Listener::onScored);
    };
    hub.publish(Scored{1});
    EXPECT_EQ(journal, (std::vector<std::string>{"first:1"}));
    EXPECT_EQ(hub.subscriberCount<Scored>(), 2u);
    hub.publish(Scored{2});
    EXPECT_EQ(journal, (std::vector<std::string>{"first:1", "first:2", "late:2"}));

    // Added and dropped again within the same delivery: never called.
    EventHub other;
    journal.clear();
    Listener brief("brief", journal);
    first.connection = other.subscribe(first, &Listener::onScored);
    first.action = [&] {
        brief.connection = other.subscribe(brief, &Listener::onScored);
        brief.connection.disconnect();
    };
    other.publish(Scored{3});
    first.action = nullptr;
    other.publish(Scored{4});
    EXPECT_EQ(journal, (std::vector<std::string>{"first:3", "first:4"}));
}

TEST(EventHub, AHandlerMayPublishAgainAndSubscribeToNewTypes) {
    EventHub hub;
    std::vector<std::string> journal;
    Listener first("first", journal), second("second", journal);
    ScopedConnection onReset;
    first.connection = hub.subscribe(first, &Listener::onScored);
    second.connection = hub.subscribe(second, &Listener::onScored);
    // The first delivery starts a second one of the same type, and subscribes to a type the hub has
    // not seen (which grows its table of types mid-delivery).
    bool isNested = false;
    first.action = [&] {
        if (std::exchange(isNested, true))
            return;
        onReset = hub.subscribe<Reset>([&](const Reset&) { journal.push_back("reset"); });
        hub.publish(Scored{2});
        hub.publish(Reset{});
    };
    hub.publish(Scored{1});
    EXPECT_EQ(journal, (std::vector<std::string>{"first:1", "first:2", "second:2", "reset", "second:1"}));
}

TEST(ScopedConnection, MovesHandOverTheSubscriptionAndAssignmentEndsTheOldOne) {
    EventHub hub;
    int a = 0, b = 0;
    ScopedConnection first = hub.subscribe<Scored>([&](const Scored&) { ++a; });
    EXPECT_TRUE(first.isConnected());

    ScopedConnection moved = std::move(first);
    EXPECT_FALSE(first.isConnected()); // NOLINT(bugprone-use-after-move): a moved-from connection is empty
    EXPECT_TRUE(moved.isConnected());
    first.disconnect(); // an empty connection disconnects nothing
    hub.publish(Scored{});
    EXPECT_EQ(a, 1);

    // Assigning a new subscription over a connection ends the one it held.
    moved = hub.subscribe<Scored>([&](const Scored&) { ++b; });
    hub.publish(Scored{});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(hub.subscriberCount<Scored>(), 1u);

    // Moving into itself keeps it.
    ScopedConnection& alias = moved;
    moved = std::move(alias);
    EXPECT_TRUE(moved.isConnected());

    // A connection in a container moves with it when the container grows.
    std::vector<ScopedConnection> many;
    int c = 0;
    for (int i = 0; i < 20; ++i)
        many.push_back(hub.subscribe<Scored>([&](const Scored&) { ++c; }));
    hub.publish(Scored{});
    EXPECT_EQ(c, 20);
    many.clear();
    hub.publish(Scored{});
    EXPECT_EQ(c, 20);
    EXPECT_EQ(hub.subscriberCount<Scored>(), 1u);
}

TEST(ScopedConnection, OutlivesItsHubSafely) {
    ScopedConnection connection;
    {
        EventHub hub;
        connection = hub.subscribe<Scored>([](const Scored&) {});
        EXPECT_TRUE(connection.isConnected());
    }
    EXPECT_FALSE(connection.isConnected());
    connection.disconnect(); // the hub is gone: nothing to touch
}
