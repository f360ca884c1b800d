// The parts of the room client that need no service: listener subscriptions and their lifetimes,
// the room view's queries and the typed lookups of the shared room types.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/room/RoomClient.h"

using namespace platform;

namespace {

// Answers queries from a room set by the test and lets it emit events.
class FakeRoomClient : public RoomClient {
  public:
    // Public so that a test can put the client in or out of a room by assignment alone. An empty
    // optional means "not in a room". The connection state is separate: setting this leaves
    // m_state as it was.
    std::optional<nexo::RoomView> room;

    // Goes through the base class's notify, so the listener tests exercise the dispatch code of
    // RoomClient itself and not a loop written for the test.
    void emitLeft() {
        notify([](nexo::ClientListener& l) { l.onLeftRoom(); });
    }

    nexo::ClientState state() const override { return m_state; }
    bool inRoom() const override { return room.has_value(); }
    void setNickname(const std::string& n) override { m_nickname = n; }
    const std::string& nickname() const override { return m_nickname; }
    void setAppVersion(const std::string& v) override { m_version = v; }
    const std::string& appVersion() const override { return m_version; }
    const std::optional<nexo::AuthValues>& authValues() const override { return m_auth; }
    void setAuthValues(const nexo::AuthValues& v) override { m_auth = v; }
    void clearAuthValues() override { m_auth.reset(); }
    // Takes effect inside the call, with no frames or polling, so isConnected() can be checked on
    // the next line.
    nexo::Result<void> connect() override {
        m_state = nexo::ClientState::ConnectedToMaster;
        return {};
    }
    void disconnect() override { m_state = nexo::ClientState::Disconnected; }
    nexo::Result<void> reconnectAndRejoin() override { return unsupported(); }
    nexo::Result<void> rejoinRoom() override { return unsupported(); }
    nexo::Result<void> joinRandom(const nexo::PropertyList&, std::int32_t) override { return unsupported(); }
    nexo::Result<void> createRoom(const nexo::RoomOptions&) override { return unsupported(); }
    nexo::Result<void> leaveRoom(bool) override { return unsupported(); }
    // Null without a room. Otherwise the pointer leads into the optional itself, so it shows later
    // changes to `room` and dangles once `room` is reset.
    const nexo::RoomView* currentRoom() const override { return room ? &*room : nullptr; }
    nexo::Result<void> setRoomProperties(const nexo::PropertyList&) override { return unsupported(); }
    nexo::Result<void> setRoomProperties(const nexo::PropertyList&, const nexo::PropertyList&) override {
        return unsupported();
    }
    nexo::Result<void> setPlayerProperties(std::int32_t, const nexo::PropertyList&) override {
        return unsupported();
    }
    nexo::Result<void> setRoomOpen(bool) override { return unsupported(); }
    nexo::Result<void> setRoomVisible(bool) override { return unsupported(); }
    double serverTime() const override { return 0; }
    void setAutomaticallySyncScene(bool) override {}
    bool automaticallySyncScene() const override { return true; }
    void loadScene(const std::string&) override {}

  private:
    // The answer to requests that would need a service. It is an error even while `room` is set,
    // so a test that relies on such a request by mistake sees a failed result.
    static nexo::Error unsupported() { return nexo::makeError(nexo::ErrorCode::NotInRoom, "a stand-in"); }
    nexo::ClientState m_state = nexo::ClientState::Disconnected;
    std::string m_nickname, m_version;
    std::optional<nexo::AuthValues> m_auth;
};

class Counter : public nexo::ClientListener {
  public:
    int calls = 0;
    // Runs after the count, inside the dispatch, which lets a test add, remove or destroy
    // listeners while an event is being delivered.
    std::function<void()> action;
    void onLeftRoom() override {
        ++calls;
        if (action)
            action();
    }
};

} // namespace

TEST(RoomListenerConnection, RemovesItsListenerWhenResetDestroyedOrReplaced) {
    FakeRoomClient client;
    Counter a, b;
    {
        // The inner scope ends the handle's life before the second emit: the first event brings
        // a.calls to 1, and the destructor's removal keeps it there.
        ScopedConnection scoped = client.addListener(a);
        EXPECT_TRUE(scoped.isConnected());
        client.emitLeft();
    }
    client.emitLeft();
    EXPECT_EQ(a.calls, 1);

    ScopedConnection s = client.addListener(a);
    // Moving hands over the one registration. The next event must take a.calls from 1 to exactly
    // 2: still 1 would mean the move dropped it, 3 that it was doubled.
    ScopedConnection moved = std::move(s);
    EXPECT_FALSE(s.isConnected());
    EXPECT_TRUE(moved.isConnected());
    client.emitLeft();
    EXPECT_EQ(a.calls, 2);
    moved = client.addListener(b); // replacing drops the old registration
    client.emitLeft();
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);
    // An explicit disconnect ends the registration while the handle object lives on, so b stays at
    // 1.
    moved.disconnect();
    client.emitLeft();
    EXPECT_EQ(b.calls, 1);

    // Removal from the client's side, by listener and not by handle. The handle has to notice, or
    // it would go on reporting a registration that no longer exists.
    ScopedConnection byReference = client.addListener(a);
    client.removeListener(a);
    EXPECT_FALSE(byReference.isConnected());
    client.emitLeft();
    EXPECT_EQ(a.calls, 2);
}

TEST(RoomListenerConnection, OutlivesItsClientSafely) {
    Counter a;
    // Declared outside the block so that the client is destroyed first, while the handle still
    // holds a registration made with it.
    ScopedConnection s;
    {
        FakeRoomClient client;
        s = client.addListener(a);
    }
    EXPECT_FALSE(s.isConnected());
    s.disconnect(); // nothing to remove from: must not touch the gone client
}

// A listener removed by an earlier one in the same dispatch is skipped; one added during it waits
// for the next event.
TEST(RoomListeners, ChangesDuringADispatchApplyToTheRestOfIt) {
    FakeRoomClient client;
    Counter first, added;
    // Held by pointer so that it can be destroyed in the middle of a dispatch. A dispatch that
    // still called it afterwards would use freed memory.
    auto removed = std::make_unique<Counter>();
    // Kept outside the listener because its own `calls` field is gone by the time the test checks.
    int removedCalls = 0;
    removed->action = [&] { ++removedCalls; };
    ScopedConnection addedSubscription;
    ScopedConnection removedSubscription;
    first.action = [&] {
        // The registration goes before the object, so the client holds no reference to a destroyed
        // listener.
        removedSubscription.disconnect();
        removed.reset();
        // `first` runs in both dispatches. Without this check the second one would replace the
        // registration of `added` during the very event that is meant to reach it.
        if (!addedSubscription.isConnected())
            addedSubscription = client.addListener(added);
    };
    // Registered ahead of `removed`, because the case needs `first` to run while the other is
    // still waiting for its turn.
    ScopedConnection firstSubscription = client.addListener(first);
    removedSubscription = client.addListener(*removed);
    client.emitLeft();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(added.calls, 0);
    client.emitLeft();
    EXPECT_EQ(added.calls, 1);
}

TEST(RoomInfo, CountsActiveMembersAndAnswersTheMasterQueries) {
    FakeRoomClient client;
    // With no room set, the queries fall back to zero, false and null instead of failing.
    EXPECT_EQ(client.memberCount(), 0);
    EXPECT_FALSE(client.isMasterClient());
    EXPECT_EQ(client.localPlayer(), nullptr);
    nexo::RoomView room;
    // The two flags are local, then active: Bob's true, false is what toString() prints below as
    // "local inactive", while Ada's false, true makes her remote and active.
    room.members = {{1, "Ada", "Ada", false, true, {}}, {2, "Bob", "fb42", true, false, {{"XP", 4}}}};
    room.masterActor = 1;
    room.localActor = 2;
    // A copy: later changes to the local `room` would not reach the client.
    client.room = room;
    EXPECT_EQ(client.memberCount(), 1); // Bob is inactive
    EXPECT_FALSE(client.isMasterClient());
    EXPECT_EQ(client.masterClient()->nickname, "Ada");
    EXPECT_EQ(client.localPlayer()->nickname, "Bob");
    // An actor number that no member has gives null.
    EXPECT_EQ(client.currentRoom()->member(3), nullptr);
    EXPECT_EQ(client.localPlayer()->toString(), "#2 'Bob' user=fb42 local inactive {XP=4}");
    // Being in a room does not count as connected here: the answer follows state(), which is still
    // Disconnected until connect() below.
    EXPECT_FALSE(client.isConnected());
    client.connect();
    EXPECT_TRUE(client.isConnected());
}

// A lookup gives null both for a missing key and for a value of another type, so a caller can't
// tell the two apart. "Score" finds nothing although "score" is there: keys are case-sensitive.
TEST(RoomValues, LookupsTakeOnlyTheirOwnType) {
    const nexo::Table table = {{"score", 3}, {"StartTime", 1.5f}, {"FlagName", std::string("fr")}};
    struct Case {
        const char* key;
        bool isInt, isFloat, isString;
    };
    for (const Case& c : {Case{"score", true, false, false}, Case{"StartTime", false, true, false},
                          Case{"FlagName", false, false, true}, Case{"Score", false, false, false}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(nexo::findInt(table, c.key) != nullptr, c.isInt);
        EXPECT_EQ(nexo::findFloat(table, c.key) != nullptr, c.isFloat);
        EXPECT_EQ(nexo::findString(table, c.key) != nullptr, c.isString);
    }
    // The same key may occur twice in a list of changes, and the last entry wins: "chatId" gives
    // 5, not 2.
    const nexo::PropertyList changed = {{"chatMessage", 1}, {"chatId", 2}, {"chatId", 5}};
    ASSERT_NE(nexo::changedValue(changed, "chatId"), nullptr);
    EXPECT_EQ(std::get<std::int32_t>(*nexo::changedValue(changed, "chatId")), 5);
    EXPECT_EQ(nexo::changedValue(changed, "emoteId"), nullptr);
}
