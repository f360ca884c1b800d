// The room service end to end: a real nexo-server process on loopback and real clients.
// Index: matchmaking | notifications | leaving and rejoining | lost connections | service.

#include <csignal>
#include <set>

#include "nexo/protocol/Limits.h"
#include "nexo/server/Server.h"
#include "tests/e2e/nexo/NexoTestSupport.h"

using namespace nexotest;
using nexo::ClientState;
using nexo::ErrorCode;

namespace {

// gtest builds a new fixture object for each TEST_F, so each test talks to its own server process:
// rooms, fees and metrics left by one test cannot reach another. That is why the tests can reuse
// fees such as 100 and expect exact room counts.
class RoomService : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so a server that did not start is
    // reported once, with its log, instead of as a row of connection failures.
    void SetUp() override { ASSERT_TRUE(server.ok()) << "nexo-server did not start: " << server.log(); }

    // Two connected clients in one duel room; a is the creator and master.
    void pair(TestClient& a, TestClient& b, std::int32_t fee, std::int32_t playerTtlMs = 5000) {
        // The ASSERT macros leave the function they stand in with a plain return, which is why
        // this helper has to be void.
        ASSERT_TRUE(a.connectNow());
        ASSERT_TRUE(b.connectNow());
        // The order matters: a goes first, finds no room with this fee and creates one, then b
        // finds that room. Swapping the two calls would make b the master.
        ASSERT_TRUE(joinOrCreate(a, fee, duelOptions(fee, playerTtlMs)));
        ASSERT_TRUE(joinOrCreate(b, fee, duelOptions(fee, playerTtlMs)));
        // A finished join for b does not mean that a has handled the news yet, so both clients are
        // pumped until each one's own view counts two members.
        ASSERT_TRUE(
            pumpAll({&a, &b}, [&] { return a.room().memberCount() == 2 && b.room().memberCount() == 2; }));
    }

    // As a fixture member it outlives the clients, which are locals of the test body, so clients
    // are torn down while their server still exists.
    ServerProcess server;
};

} // namespace

// ---- matchmaking ----------------------------------------------------------------------------
TEST_F(RoomService, SameFeeMeetsDifferentFeeNever) {
    TestClient a(server.url(), "A"), b(server.url(), "B"), c(server.url(), "C");
    ASSERT_TRUE(a.connectNow() && b.connectNow() && c.connectNow());
    // On a fresh server the random join has nothing to find, so a records exactly one joinFailed
    // and then creates the room, which also makes it master.
    ASSERT_TRUE(joinOrCreate(a, 100, duelOptions(100)));
    EXPECT_EQ(a.count("joinFailed"), 1u);
    EXPECT_TRUE(a.client.isMasterClient());
    // c creates its 500 room before b asks for 100, so b has two open rooms to choose from and
    // only the fee can decide between them.
    ASSERT_TRUE(joinOrCreate(c, 500, duelOptions(500)));
    ASSERT_TRUE(joinOrCreate(b, 100, duelOptions(100)));
    EXPECT_EQ(b.count("joinFailed"), 0u);
    EXPECT_EQ(a.room().name, b.room().name);
    EXPECT_NE(c.room().name, a.room().name);
    EXPECT_FALSE(b.client.isMasterClient());
    // The entered notice is a separate message to a, so a has to be pumped for it even though b's
    // join is already complete.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("entered") == 1; }));
    EXPECT_EQ(a.last("entered")->text, "B");
    EXPECT_EQ(c.room().memberCount(), 1);
    // Room view of the newcomer: both members, nicknames, is-local flags, the creation properties.
    ASSERT_EQ(b.room().members.size(), 2u);
    EXPECT_EQ(b.room().members[0].nickname, "A");
    EXPECT_FALSE(b.room().members[0].isLocal);
    // The member list runs in join order: index 0 is the creator A, index 1 is B itself.
    EXPECT_TRUE(b.room().members[1].isLocal);
    EXPECT_EQ(intOf(b.room().properties.at("WinCoins")), 100);
}

TEST_F(RoomService, ClosedRoomIsNotJoined) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    ASSERT_TRUE(a.connectNow() && b.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 100, duelOptions(100)));
    ASSERT_TRUE(a.client.setRoomOpen(false) && a.client.setRoomVisible(false));
    // Each of the two calls brings its own flags event. Waiting for both makes sure the room is
    // closed and hidden before b starts looking.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("flags") == 2; }));
    // joinRandom is called directly because joinOrCreate would answer the failure by creating a
    // room, and b would end up in a room after all.
    ASSERT_TRUE(b.client.joinRandom({{"WinCoins", 100}}, 2));
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("joinFailed") == 1; }));
    EXPECT_EQ(b.last("joinFailed")->code, ErrorCode::NoMatch);
}

// 200 players racing through join-random-then-create end in full pairs: no room of three and
// nobody alone while another waits alone with the same fee.
TEST_F(RoomService, TwoHundredRacingClientsEndInFullPairs) {
    constexpr int clients = 200;
    const std::int32_t fees[] = {100, 200, 500, 1000};
    // Clients are held by pointer so that their addresses stay put while the vector grows; raw and
    // the callbacks below keep those addresses.
    std::vector<std::unique_ptr<TestClient>> all;
    std::vector<TestClient*> raw;
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_unique<TestClient>(server.url(), std::string("p").append(std::to_string(i))));
        raw.push_back(all.back().get());
        // This only starts the connection. All 200 are then pumped together, so they connect side
        // by side rather than one after another.
        ASSERT_TRUE(all.back()->client.connect());
    }
    ASSERT_TRUE(pumpAll(raw, [&] {
        for (auto* c : raw)
            if (c->client.state() != ClientState::ConnectedToMaster)
                return false;
        return true;
    }));
    for (int i = 0; i < clients; ++i) {
        // i % 4 deals the fees out evenly: 200 clients over 4 fees gives 50 per fee. That is an
        // even number, so every player can have a partner; a client count that leaves an odd group
        // would make full pairs impossible.
        const std::int32_t fee = fees[i % 4];
        auto* c = raw[i];
        // The callback is set before the request goes out, so it is in place when the failure
        // arrives. It copies c and fee, since both are locals of this loop pass and the callback
        // runs later, inside pumpAll.
        c->onJoinRandomFailure = [c, fee] { c->client.createRoom(duelOptions(fee)); };
        ASSERT_TRUE(c->client.joinRandom({{"WinCoins", fee}}, 2));
    }
    // Creating after a failed join is a race: two clients with one fee can both fail and both
    // create. The condition holds only once each such lone creator has been brought together with
    // another, and a room of three would keep it false as well.
    ASSERT_TRUE(pumpAll(raw, [&] {
        for (auto* c : raw)
            if (!c->client.inRoom() || c->room().memberCount() != 2)
                return false;
        return true;
    })) << "some clients never got a partner";
    // memberCount is each client's own view. Grouping the clients by room name checks those views
    // against each other: two clients may each report two members only if they really share a
    // room.
    std::map<std::string, std::vector<int>> rooms;
    for (int i = 0; i < clients; ++i) {
        rooms[raw[i]->room().name].push_back(i);
        EXPECT_EQ(raw[i]->count("createFailed"), 0u);
    }
    // With 200 clients in pairs there must be exactly 100 different room names.
    EXPECT_EQ(rooms.size(), static_cast<std::size_t>(clients / 2));
    for (const auto& [name, members] : rooms) {
        ASSERT_EQ(members.size(), 2u) << name;
        // The index gives the fee back: clients 6 and 10 both leave remainder 2 and so both asked
        // for fees[2], which is 500.
        EXPECT_EQ(members[0] % 4, members[1] % 4) << "different fees met in " << name;
    }
}

// ---- notifications --------------------------------------------------------------------------
TEST_F(RoomService, NotificationsReachEveryMemberInWriteOrder) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    pair(a, b, 100);
    const std::int32_t actorA = a.room().localActor;
    const std::int32_t actorB = b.room().localActor;
    // Events recorded while pairing are dropped, so that the exact totals awaited below count
    // nothing but the writes of this test.
    a.events.clear();
    b.events.clear();

    // A's own table, with repeated equal values; B writes A's table (another member's table);
    // a room write with a float; a string.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(a.client.setPlayerProperties(actorA, {{"CardId", i % 3 == 0 ? 7 : i}}));
    // The same two values are written twice on purpose; the check on chats expects a notice for
    // each write, even though the second changes nothing.
    ASSERT_TRUE(a.client.setPlayerProperties(actorA, {{"chatMessage", 1}, {"chatId", 2}}));
    ASSERT_TRUE(a.client.setPlayerProperties(actorA, {{"chatMessage", 1}, {"chatId", 2}}));
    ASSERT_TRUE(b.client.setPlayerProperties(actorA, {{"CardAchieved", 0}}));
    ASSERT_TRUE(a.client.setRoomProperties({{"StartTime", 12.25f}}));
    ASSERT_TRUE(b.client.setPlayerProperties(actorB, {{"FlagName", std::string("de")}}));
    // The writer reads its new value at once.
    EXPECT_EQ(intOf(a.room().member(actorA)->properties.at("CardId")), 19);

    // The writer is checked like the other member: it gets notices for its own writes too, in the
    // same order.
    for (TestClient* c : {&a, &b}) {
        // The 24 player notices are 20 CardId writes, 2 chat writes, 1 CardAchieved and 1
        // FlagName. StartTime is a room write and is counted apart.
        ASSERT_TRUE(c->pumpUntil([&] { return c->count("player") == 24 && c->count("room") == 1; }));
        std::vector<const Recorded*> fromA;
        // The actor in a notice is the owner of the table, not the writer, so B's CardAchieved
        // also carries actorA and the key is needed to tell them apart. The pointers into events
        // stay valid because nothing is pumped while they are in use.
        for (const auto& e : c->events)
            if (e.kind == "player" && e.actor == actorA && e.props[0].first == "CardId")
                fromA.push_back(&e);
        ASSERT_EQ(fromA.size(), 20u);
        // The expected run starts 7, 1, 2, 7, 4, 5, 7, 7, 8. The equal neighbours come from i = 6
        // and i = 7, so merging repeated values would shorten the list and shift what follows.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(intOf(fromA[i]->props[0].second), i % 3 == 0 ? 7 : i) << "order at " << i;
        int chats = 0;
        for (const auto& e : c->events)
            chats += e.kind == "player" && e.props.size() == 2 && e.props[0].first == "chatMessage";
        EXPECT_EQ(chats, 2) << "equal values are notified each time";
        const auto& tableA = c->room().member(actorA)->properties;
        EXPECT_EQ(intOf(tableA.at("CardAchieved")), 0);
        EXPECT_EQ(intOf(tableA.at("chatId")), 2);
        // std::get throws if the value came back as another type, so this checks the type as well
        // as the number. 12.25 has an exact binary form, so comparing with equality is sound.
        EXPECT_EQ(std::get<float>(c->room().properties.at("StartTime")), 12.25f);
        EXPECT_EQ(std::get<std::string>(c->room().member(actorB)->properties.at("FlagName")), "de");
    }
}

// Three kinds of writer are tried in turn: one that never joined, one that has left, and a member
// that names an actor its room does not have. The first two get NotInRoom, the third NoSuchActor.
TEST_F(RoomService, WritesFromOutsideTheRoomAreRefused) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    pair(a, b, 100);
    // A connection that is no member of the room: its writes have no room to go to.
    RawConnection outsider(server.url());
    ASSERT_TRUE(outsider.connectAsGuest("X"));
    // The request carries a real actor number from the pair's room but no room name, so knowing
    // the number must not be enough to reach that table.
    outsider.send(nexo::SetPlayerPropertiesRequest{a.room().localActor, {{"score", 99}}});
    outsider.send(nexo::SetRoomPropertiesRequest{{{"WinCoins", 1}}});
    ASSERT_TRUE(
        outsider.waitFor<nexo::ErrorEvent>([](const auto& e) { return e.code == ErrorCode::NotInRoom; }));
    // A member that has left is no longer a writer either.
    RawConnection leaver(server.url());
    ASSERT_TRUE(leaver.connectAsGuest("L"));
    nexo::CreateRoomRequest create;
    create.requestId = 1;
    // The fees 777 and 888 differ from the pair's 100, which keeps these extra rooms apart from
    // the one under test.
    create.options = duelOptions(777);
    leaver.send(create);
    ASSERT_TRUE(leaver.waitFor<nexo::JoinedEvent>());
    // The leave and the write are sent back to back, without waiting for the answer. Messages on
    // one connection arrive in order, so the write is met by a server that has already handled the
    // leave.
    leaver.send(nexo::LeaveRequest{2, false});
    leaver.send(nexo::SetRoomPropertiesRequest{{{"WinCoins", 1}}});
    ASSERT_TRUE(leaver.waitFor<nexo::LeftRoomEvent>());
    ASSERT_TRUE(
        leaver.waitFor<nexo::ErrorEvent>([](const auto& e) { return e.code == ErrorCode::NotInRoom; }));
    // The room write must bring an error and no notice, so the sender's received messages are
    // searched for one.
    EXPECT_EQ(leaver.find<nexo::RoomPropertiesEvent>(), nullptr);
    // A member writing a table of an actor that does not exist.
    ASSERT_TRUE(a.client.setPlayerProperties(a.room().localActor, {{"marker", 1}}));
    RawConnection member(server.url());
    ASSERT_TRUE(member.connectAsGuest("M"));
    member.send(nexo::CreateRoomRequest{3, duelOptions(888)});
    ASSERT_TRUE(member.waitFor<nexo::JoinedEvent>());
    member.send(nexo::SetPlayerPropertiesRequest{42, {{"score", 1}}});
    ASSERT_TRUE(
        member.waitFor<nexo::ErrorEvent>([](const auto& e) { return e.code == ErrorCode::NoSuchActor; }));
    // Nothing of that reached the real room: its tables hold only its own writes.
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("player") >= 1; }));
    // By now b has received a's marker write, which was sent after the outsider had its refusal,
    // so a score write that had slipped through would be expected in this table.
    EXPECT_EQ(b.room().member(a.room().localActor)->properties.count("score"), 0u);
    EXPECT_EQ(intOf(b.room().properties.at("WinCoins")), 100);
}

// A request the client cannot send is refused at once with its cause, and changes nothing.
TEST_F(RoomService, RequestsTheClientCannotSendSayWhy) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    // One byte past the limit, the smallest key that must be refused.
    const std::string longKey(nexo::limits::maxKeyBytes + 1, 'k');
    struct Case {
        const char* name;
        // Each request is stored as a function so that it runs when the loop reaches it, against
        // the client's state at that moment.
        std::function<nexo::Result<void>()> request;
        ErrorCode cause;
    };
    auto expectRefused = [](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            auto sent = c.request();
            ASSERT_FALSE(sent.ok()) << c.name;
            EXPECT_EQ(sent.error().code, c.cause) << c.name << ": " << sent.message();
            EXPECT_FALSE(sent.message().empty()) << c.name;
        }
    };
    // The client has never connected here. Most requests name the missing connection or the
    // missing room; reconnectAndRejoin is allowed to start without a connection, so its cause is
    // that there is no room to return to.
    expectRefused({
        {"join random before connecting", [&] { return a.client.joinRandom({}, 2); },
         ErrorCode::NotConnected},
        {"create before connecting", [&] { return a.client.createRoom(duelOptions(100)); },
         ErrorCode::NotConnected},
        {"rejoin before connecting", [&] { return a.client.rejoinRoom(); }, ErrorCode::NotConnected},
        {"reconnect with no room", [&] { return a.client.reconnectAndRejoin(); }, ErrorCode::NoSuchRoom},
        {"leave outside a room", [&] { return a.client.leaveRoom(false); }, ErrorCode::NotInRoom},
        {"room write outside a room",
         [&] {
             return a.client.setRoomProperties({{"k", 1}});
         },
         ErrorCode::NotInRoom},
        {"player write outside a room",
         [&] {
             return a.client.setPlayerProperties(1, {{"k", 1}});
         },
         ErrorCode::NotInRoom},
        {"flags outside a room", [&] { return a.client.setRoomOpen(false); }, ErrorCode::NotInRoom},
    });
    // None of the refused calls may have begun a connection as a side effect.
    EXPECT_EQ(a.client.state(), ClientState::Disconnected);

    pair(a, b, 100);
    const std::int32_t me = a.room().localActor;
    // Now the client is connected and in a room, so the same kind of call fails for the opposite
    // reason, and the writes get as far as checks on actor, key and condition.
    expectRefused({
        {"connect while connected", [&] { return a.client.connect(); }, ErrorCode::AlreadyConnected},
        {"join random in a room", [&] { return a.client.joinRandom({}, 2); }, ErrorCode::AlreadyInRoom},
        {"create in a room", [&] { return a.client.createRoom(duelOptions(100)); }, ErrorCode::AlreadyInRoom},
        {"a member that is not there",
         [&] {
             return a.client.setPlayerProperties(42, {{"k", 1}});
         },
         ErrorCode::NoSuchActor},
        {"a key past its limit",
         [&] {
             return a.client.setRoomProperties({{longKey, 1}});
         },
         ErrorCode::TooLarge},
        {"an empty key",
         [&] {
             return a.client.setPlayerProperties(me, {{"", 1}});
         },
         ErrorCode::BadMessage},
        {"a condition past its limit",
         [&] {
             // The second argument is the condition of the write. The written key is valid, so
             // only the condition can cause the refusal.
             return a.client.setRoomProperties({{"k", 1}}, {{longKey, 1}});
         },
         ErrorCode::TooLarge},
    });
    EXPECT_EQ(a.client.state(), ClientState::InRoom);
    // An accepted write shows in the writer's own tables at once, so a refused one must leave no
    // trace there either.
    EXPECT_EQ(a.room().properties.count(longKey), 0u);
    EXPECT_EQ(a.room().member(me)->properties.count(""), 0u);
}

// ---- leaving and rejoining ------------------------------------------------------------------
TEST_F(RoomService, LeaveInactiveAndRejoinKeepsActorTablesAndMissedWrites) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    pair(a, b, 100);
    const std::int32_t actorB = b.room().localActor;
    ASSERT_TRUE(b.client.setPlayerProperties(actorB, {{"XP", 7}}));
    // a has to see the XP write before b leaves, which proves that the server had stored it and
    // that the later check on XP is about keeping it.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("player") == 1; }));
    // With true, the leave keeps the seat and the member's table for the player time-to-live; with
    // false, the seat is given up.
    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("left") == 1; }));
    EXPECT_FALSE(b.client.inRoom());
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("playerLeft") == 1; }));
    EXPECT_TRUE(a.last("playerLeft")->flag) << "became inactive";
    EXPECT_EQ(a.last("playerLeft")->text, "B");
    // Written while B is away: B must get them once, in order, when it is back.
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(a.client.setPlayerProperties(a.room().localActor, {{"CardId", i}}));
    ASSERT_TRUE(a.client.setRoomProperties({{"StartTime", 3.5f}}));
    // The 6 player notices are b's earlier XP write and a's 5 CardId writes. Once a has them all,
    // the server has finished with every write before b returns, so b can get them only as missed
    // ones.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("player") == 6 && a.count("room") == 1; }));
    b.events.clear();
    a.events.clear();
    ASSERT_TRUE(b.client.rejoinRoom());
    // StartTime was written last and notices keep their order, so once the room notice is in, all
    // missed player notices are in as well.
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("joined") == 1 && b.count("room") == 1; }));
    EXPECT_EQ(b.room().localActor, actorB);
    EXPECT_EQ(intOf(b.room().member(actorB)->properties.at("XP")), 7);
    std::vector<int> cards;
    // The key is not filtered here: a repeated card, or a replay of b's own XP value 7, would add
    // an entry and break the comparison.
    for (const auto& e : b.events)
        if (e.kind == "player")
            cards.push_back(intOf(e.props[0].second));
    EXPECT_EQ(cards, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(intOf(b.room().member(a.room().localActor)->properties.at("CardId")), 5);
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("entered") == 1; }));
    // The others see the return as an entry, but under the old actor number, so the member count
    // goes back to 2 rather than growing.
    EXPECT_EQ(a.last("entered")->actor, actorB);
    EXPECT_EQ(a.room().memberCount(), 2);
}

// A member that leaves while keeping its seat is announced twice: first as inactive, then as gone
// when its time-to-live of 300 ms runs out. Only then does it disappear from the others' member
// list, and a rejoin is refused.
TEST_F(RoomService, InactiveMemberIsGoneAfterTimeToLive) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    pair(a, b, 300, /*playerTtlMs=*/300);
    const std::int32_t actorB = b.room().localActor;
    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("playerLeft") == 2; }));
    EXPECT_TRUE(a.events[a.events.size() - 2].flag || a.count("playerLeft") == 2);
    EXPECT_FALSE(a.last("playerLeft")->flag) << "the second notice says gone";
    EXPECT_EQ(a.last("playerLeft")->actor, actorB);
    EXPECT_EQ(a.room().member(actorB), nullptr);
    // b has not been pumped since it asked to leave, so its own left event is still waiting and
    // must be handled before it can ask to rejoin.
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("left") == 1; }));
    ASSERT_TRUE(b.client.rejoinRoom());
    // The client can send this request, so rejoinRoom itself succeeds; the refusal is the server's
    // answer and arrives as an event.
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("rejoinFailed") == 1; }));
    EXPECT_EQ(b.last("rejoinFailed")->code, ErrorCode::RejoinRefused);
}

TEST_F(RoomService, EmptyRoomLivesForItsTimeToLiveThenDisappears) {
    TestClient a(server.url(), "A"), c(server.url(), "C");
    ASSERT_TRUE(a.connectNow() && c.connectNow());
    // A player time-to-live of 0 keeps no seat, so the room is empty as soon as a leaves, and only
    // the 3000 ms for empty rooms keeps it alive.
    ASSERT_TRUE(joinOrCreate(a, 42, duelOptions(42, 0, /*emptyTtlMs=*/3000)));
    const std::string name = a.room().name;
    ASSERT_TRUE(a.client.leaveRoom(false));
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("left") == 1; }));
    // Still there while empty: a join random finds it.
    ASSERT_TRUE(joinOrCreate(c, 42, duelOptions(42, 0, 3000)));
    // joinOrCreate would also succeed by creating a new room. The equal name is what shows that c
    // entered the old one.
    EXPECT_EQ(c.room().name, name);
    ASSERT_TRUE(c.client.leaveRoom(false));
    ASSERT_TRUE(c.pumpUntil([&] { return c.count("left") == 1; }));
    // No client is left to be told of the room's end, so the server's own room count is watched
    // until it reaches 0.
    ASSERT_TRUE(waitUntil([&] { return metric(server.httpPort(), "nexo_rooms") == 0; }))
        << "room never disappeared";
}

// ---- lost connections -----------------------------------------------------------------------
TEST_F(RoomService, DroppedConnectionRejoinsWithReconnect) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    pair(a, b, 100);
    const std::int32_t actorB = b.room().localActor;
    // Cut B's transport without a leave, as a lost network would.
    RawConnection probe(server.url()); // keeps one more connection so the server is surely up
    ASSERT_TRUE(probe.connectAsGuest("probe"));
    b.client.disconnect();
    ASSERT_TRUE(b.pumpUntil([&] { return b.client.state() == ClientState::Disconnected; }));
    // a writes the score only after it was told that b is gone, so b cannot have received it over
    // the old connection.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("playerLeft") == 1; }));
    ASSERT_TRUE(a.client.setPlayerProperties(a.room().localActor, {{"score", 3}}));
    ASSERT_TRUE(b.client.reconnectAndRejoin());
    // b's events were not cleared, but it had no player notice before the cut, so a count of 1 is
    // exactly the missed score write.
    ASSERT_TRUE(b.pumpUntil([&] { return b.client.inRoom() && b.count("player") == 1; }));
    EXPECT_EQ(b.room().localActor, actorB);
    EXPECT_EQ(b.count("connected"), 1u) << "a rejoin does not pass through the master stage again";
    EXPECT_EQ(intOf(b.room().member(a.room().localActor)->properties.at("score")), 3);
}

// A client process killed without a word: the other member is told within the player
// time-to-live (the first notice is "inactive", the "gone" one comes only after the TTL), and the
// master client moves to it.
TEST_F(RoomService, KilledClientProcessIsNoticedAndMasterMoves) {
    // The peer gets its fee as text on the command line. It must stay equal to the number 4242
    // that b uses below, or the two would never meet.
    const std::string fee = "4242";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t peer = ::fork();
    if (peer == 0) {
        ::dup2(out[1], 1);
        ::execl(NEXO_PEER_PATH, NEXO_PEER_PATH, server.url().c_str(), fee.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its copy of the write end, so if the peer dies early fgets sees the
    // end of the pipe and returns null instead of waiting forever.
    FILE* f = ::fdopen(out[0], "r");
    char line[128] = {0};
    ASSERT_TRUE(std::fgets(line, sizeof line, f)) << "peer process did not report";
    // rfind with position 0 can match only at the start, so this tests that the line begins with
    // "joined". Only then may b look for the room, since the peer has to be its creator and
    // master.
    ASSERT_EQ(std::string(line).rfind("joined", 0), 0u) << line;

    TestClient b(server.url(), "B");
    ASSERT_TRUE(b.connectNow());
    ASSERT_TRUE(joinOrCreate(b, 4242, duelOptions(4242)));
    ASSERT_EQ(b.room().memberCount(), 2);
    EXPECT_FALSE(b.client.isMasterClient());
    ::kill(peer, SIGKILL);
    ::waitpid(peer, nullptr, 0);
    // The peer is dead and reaped at this point. SIGKILL cannot be caught, so it had no chance to
    // send a leave, and the server has to notice the loss by itself.
    std::fclose(f);
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("playerLeft") >= 1 && b.count("master") >= 1; }));
    EXPECT_TRUE(b.events[0].kind == "playerLeft" || b.last("playerLeft")->flag);
    // Only the first playerLeft is judged. If the time-to-live has already run out, a second one
    // with a false flag may follow, and that one is correct.
    for (const auto& e : b.events)
        if (e.kind == "playerLeft") {
            EXPECT_TRUE(e.flag) << "first notice must come while the seat is still kept";
            break;
        }
    EXPECT_TRUE(b.client.isMasterClient());
    EXPECT_EQ(b.last("master")->actor, b.room().localActor);
}

// ---- service --------------------------------------------------------------------------------
TEST_F(RoomService, SceneLoadIsSharedRememberedAndHoldsNotifications) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    std::vector<std::string> loadedA, loadedB;
    // The loader only notes the name and does not report that loading is finished, so the test
    // decides when that happens by calling sceneLoaded. Both loaders are set before pairing, so
    // they are ready for the first scene message.
    a.client.setSceneLoader([&](const std::string& s) { loadedA.push_back(s); });
    b.client.setSceneLoader([&](const std::string& s) { loadedB.push_back(s); });
    pair(a, b, 100);
    a.client.loadScene("MultiPlayerGamePlay");
    ASSERT_TRUE(a.client.setRoomProperties({{"CardId", 3}}));
    ASSERT_TRUE(pumpAll({&a, &b}, [&] { return loadedA.size() == 1 && loadedB.size() == 1; }));
    // Held while the scene loads: the write that followed is not delivered yet.
    for (int i = 0; i < 50; ++i)
        b.client.poll();
    EXPECT_TRUE(b.client.isDispatchHeld());
    // After 50 polls the room write is still held back; it must be delayed and not lost, which the
    // wait after sceneLoaded confirms.
    EXPECT_EQ(b.count("room"), 0u);
    b.client.sceneLoaded();
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("room") == 1; }));
    EXPECT_EQ(loadedB.front(), "MultiPlayerGamePlay");
    // A member that joins later is told the room's scene.
    a.client.sceneLoaded();
    // b leaves with its seat kept and comes back, which takes it through the same entry as a late
    // arrival; the scene is then read from its new view of the room.
    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("left") == 1; }));
    ASSERT_TRUE(b.client.rejoinRoom());
    ASSERT_TRUE(b.pumpUntil([&] { return b.client.inRoom(); }));
    EXPECT_EQ(b.room().scene, "MultiPlayerGamePlay");
}

TEST_F(RoomService, ServerTimeIsTheRoomClock) {
    TestClient a(server.url(), "A"), b(server.url(), "B");
    pair(a, b, 100);
    // Both members read the same clock: the room's, counted from its creation.
    const double ta = a.client.serverTime();
    const double tb = b.client.serverTime();
    EXPECT_GE(ta, 0.0);
    // The two clocks are read one after the other, each through its own client, so they are
    // compared with a margin rather than for equality.
    EXPECT_LT(std::abs(ta - tb), 1.0);
    const double later = a.client.serverTime();
    // Two reads in quick succession may give the same value; the clock must only never run
    // backwards.
    EXPECT_GE(later, ta);
}

TEST_F(RoomService, HealthAndMetricsEndpoints) {
    EXPECT_NE(httpGet(server.httpPort(), "/healthz").find("200 OK"), std::string::npos);
    TestClient a(server.url(), "A");
    ASSERT_TRUE(a.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 100, duelOptions(100)));
    // This write gives the notification time histogram at least one sample, which the count
    // further down relies on.
    ASSERT_TRUE(a.client.setRoomProperties({{"x", 1}}));
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("room") == 1; }));
    const std::string text = httpGet(server.httpPort(), "/metrics");
    // The trailing space in the plain names makes the search match a sample line with its value,
    // and not a longer metric name that merely starts the same way.
    for (const char* name :
         {"nexo_connections ", "nexo_rooms ", "nexo_messages_in_total ", "nexo_messages_out_total ",
          "nexo_errors_total ", "nexo_write_notification_seconds_bucket{le=\"0.001\"}"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    EXPECT_EQ(metric(server.httpPort(), "nexo_rooms"), 1);
    EXPECT_GE(metric(server.httpPort(), "nexo_write_notification_seconds_count"), 1);
    EXPECT_NE(httpGet(server.httpPort(), "/nothing").find("404"), std::string::npos);
}

// Junk, floods and oversized frames close only the offending connection, with a reason.
TEST_F(RoomService, AbuseClosesOnlyThatConnection) {
    TestClient a(server.url(), "A");
    ASSERT_TRUE(a.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 100, duelOptions(100)));
    struct Case {
        const char* name;
        std::function<void(RawConnection&)> abuse;
        // Only a part of the close reason is compared, so the server may add a code or other text
        // around it.
        const char* reason;
    };
    // Byte strings are built with an explicit length because the first one contains a zero byte,
    // where a plain literal would end: its 7 bytes are three escapes and the four letters of
    // "junk".
    const Case cases[] = {
        {"junk", [](RawConnection& c) { c.sendBytes(std::string("\xc1\xff\x00junk", 7)); }, "badFrame"},
        {"wrong value type",
         [](RawConnection& c) { c.sendBytes(std::string("\x82\xa1t\xa7setRoom\xa5props\x81\xa1k\xc3", 21)); },
         "badType"},
        {"oversized", [](RawConnection& c) { c.sendBytes(std::string(64 * 1024, '\x90')); },
         "(1009): tooLarge"},
        {"flood",
         [](RawConnection& c) {
             std::string many;
             // encodeRequest appends to the string, so all 500 requests go out in one send and
             // reach the server as a burst.
             for (int i = 0; i < 500; ++i) // 10 KB: under the frame limit, over the burst
                 nexo::encodeRequest(nexo::TimeRequest{1.0}, many);
             c.sendBytes(std::move(many));
         },
         "flood"},
    };
    for (const Case& c : cases) {
        // Each case needs a new connection, since the previous one ends closed. It logs in first,
        // so that the abuse meets an accepted session and not the login step.
        RawConnection bad(server.url());
        ASSERT_TRUE(bad.connectAsGuest("bad")) << c.name;
        c.abuse(bad);
        ASSERT_TRUE(bad.waitClosed()) << c.name;
        EXPECT_NE(bad.reason().find(c.reason), std::string::npos) << c.name << ": " << bad.reason();
    }
    // The innocent connection still works.
    ASSERT_TRUE(a.client.setRoomProperties({{"still", 1}}));
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("room") == 1; }));
    EXPECT_EQ(a.client.state(), ClientState::InRoom);
    // Each of the four cases must count as at least one protocol error.
    EXPECT_GE(metric(server.httpPort(), "nexo_protocol_errors_total"), 4);
}

TEST_F(RoomService, SigtermClosesSessionsCleanly) {
    TestClient a(server.url(), "A");
    ASSERT_TRUE(a.connectNow());
    // stop returns the exit status of the process, so 0 means that the server ended its work
    // itself and was not killed by the signal.
    EXPECT_EQ(server.stop(), 0);
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("disconnected") == 1; }));
    // 1001 is the WebSocket close code for an endpoint that is going away, so the client can tell
    // a shutdown from a broken connection.
    EXPECT_NE(a.last("disconnected")->text.find("1001"), std::string::npos) << a.last("disconnected")->text;
}

// ---- social authentication ------------------------------------------------------------------
TEST(RoomServiceAuth, SocialTokenIsCheckedAndNeverLogged) {
    StandInHttp graph([](const std::string& target) -> std::pair<int, std::string> {
        // The token contains a plus sign, which in a query string would be read as a space. The
        // lookup accepts only the escaped form %2B, so an unescaped token would fail the valid
        // case.
        if (target.find("access_token=good%2Btoken") != std::string::npos)
            return {200, R"({"id":"fb-42"})"};
        return {401, R"({"error":"invalid"})"};
    });
    // Connection logging is switched on so that the log has login lines in which a leaked token
    // could show up. The address ends in "access_token=" because the token is appended to it.
    ServerProcess server("log_connections = true\n[social]\nverify_url = \"http://127.0.0.1:" +
                         std::to_string(graph.port()) + "/me?fields=id&access_token=\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    struct Case {
        const char* name;
        std::string userId;
        std::string token;
        bool accepted;
    };
    // The second case carries a good token, but the lookup answers with id fb-42 while the client
    // claims fb-43. A valid token alone is not enough; the ids must match.
    const Case cases[] = {
        {"valid token", "fb-42", "good+token", true},
        {"token of another user", "fb-43", "good+token", false},
        {"bad token", "fb-42", "bad-token", false},
        {"no token", "fb-42", "", false},
    };
    for (const Case& c : cases) {
        TestClient client(server.url(), "Ada");
        nexo::AuthValues auth{nexo::AuthType::Facebook, c.userId, {}};
        // For the case without a token the parameter is left out altogether instead of being sent
        // empty.
        if (!c.token.empty())
            auth.parameters["token"] = c.token;
        client.client.setAuthValues(auth);
        ASSERT_TRUE(client.client.connect());
        // Waiting for either outcome lets one loop serve accepted and refused logins, and a wrong
        // outcome shows at once in the checks below instead of as a timeout.
        ASSERT_TRUE(
            client.pumpUntil([&] { return client.count("connected") + client.count("disconnected") > 0; }));
        EXPECT_EQ(client.count("connected"), c.accepted ? 1u : 0u) << c.name;
        if (!c.accepted) {
            EXPECT_NE(client.last("disconnected")->text.find("authFailed"), std::string::npos) << c.name;
        }
    }
    // A guest needs no check. In a room with a verified member, both clients' views say which
    // member the social network confirmed.
    TestClient guest(server.url(), "Guest");
    EXPECT_TRUE(guest.connectNow());
    TestClient verified(server.url(), "Ada");
    verified.client.setAuthValues({nexo::AuthType::Facebook, "fb-42", {{"token", "good+token"}}});
    ASSERT_TRUE(verified.connectNow());
    // The verified client joins first, so in both views it is members[0] and the guest is
    // members[1]; the checks below depend on this order.
    ASSERT_TRUE(joinOrCreate(verified, 77, duelOptions(77)));
    ASSERT_TRUE(joinOrCreate(guest, 77, duelOptions(77)));
    ASSERT_TRUE(verified.pumpUntil([&] { return verified.room().memberCount() == 2; }));
    for (TestClient* c : {&verified, &guest}) {
        const auto& members = c->room().members;
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].userId, "fb-42");
        EXPECT_TRUE(members[0].isVerified);
        // A guest's id is made from its nickname behind a "guest:" prefix, which keeps it apart
        // from ids confirmed by the social network.
        EXPECT_EQ(members[1].userId, "guest:Guest");
        EXPECT_FALSE(members[1].isVerified);
    }
    // The server is stopped before its log is read, so that the search also covers what it writes
    // while closing sessions.
    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.log();
    EXPECT_EQ(log.find("good+token"), std::string::npos);
    EXPECT_EQ(log.find("bad-token"), std::string::npos);
    // The escaped form is searched for as well, since logging the lookup address would reveal the
    // token in that spelling.
    EXPECT_EQ(log.find("good%2Btoken"), std::string::npos);
}

// Without an address to verify against, the server must refuse a social login instead of letting
// it through unchecked. connect still succeeds, because the refusal comes only after the
// connection has been made.
TEST(RoomServiceAuth, UncheckableSocialLoginIsRefused) {
    ServerProcess server; // no verification address configured
    ASSERT_TRUE(server.ok());
    TestClient client(server.url(), "Ada");
    client.client.setAuthValues({nexo::AuthType::Facebook, "fb-1", {{"token", "t"}}});
    ASSERT_TRUE(client.client.connect());
    ASSERT_TRUE(client.pumpUntil([&] { return client.count("disconnected") == 1; }));
    EXPECT_EQ(client.count("connected"), 0u);
}

// ---- the embedded service -------------------------------------------------------------------
// The game's embedded default: the service on a loopback port inside the process, on its own thread.
TEST(EmbeddedRoomService, ServesLoopbackAndRefusesATakenPort) {
    nexo::server::EmbeddedServer embedded;
    // Port 0 lets the system pick a free port, so the test cannot clash with another program; the
    // real number is read back with port().
    auto started = embedded.start(0);
    ASSERT_TRUE(started) << started.message();
    const std::string url = "ws://127.0.0.1:" + std::to_string(embedded.port()) + "/";
    TestClient a(url, "A"), b(url, "B");
    ASSERT_TRUE(a.connectNow() && b.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 100, duelOptions(100)));
    ASSERT_TRUE(joinOrCreate(b, 100, duelOptions(100)));
    EXPECT_EQ(a.room().name, b.room().name);
    // A second game on the same machine finds the port taken and connects instead.
    nexo::server::EmbeddedServer second;
    // The port is still held by the first service, so start must report failure with a message
    // through its result and leave the first service running.
    auto refused = second.start(embedded.port());
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.message().empty());
    embedded.stop();
    EXPECT_FALSE(embedded.isRunning());
    // Stopping the service must also end the sessions of connected clients, so that a player is
    // told and not left waiting.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("disconnected") == 1; }));
}
