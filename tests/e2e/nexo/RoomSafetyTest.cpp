// The room service against members who misbehave or whose connection dies badly: a member that
// stopped reading and was killed gets everything it missed, a seat is not taken with another's
// secret, a guest never holds a verified id, and rooms cannot be piled up.
// Index: frozen members | seats and identities | room caps.

#include "nexo/protocol/Limits.h"
#include "tests/e2e/nexo/NexoTestSupport.h"

using namespace nexotest;
using nexo::ClientState;
using nexo::ErrorCode;

namespace {

std::vector<int> cardsSeen(const TestClient& c) {
    std::vector<int> cards;
    for (const auto& e : c.events)
        if (e.kind == "player" && !e.props.empty() && e.props[0].first == "CardId")
            cards.push_back(intOf(e.props[0].second));
    return cards;
}

// A raw member in a room of its own making: the joined event of `requestId`.
const nexo::JoinedEvent* createRoom(RawConnection& c, std::int32_t requestId, nexo::RoomOptions options) {
    c.send(nexo::CreateRoomRequest{requestId, std::move(options)});
    auto mine = [requestId](const nexo::JoinedEvent& e) { return e.requestId == requestId; };
    return c.waitFor<nexo::JoinedEvent>(mine) ? c.find<nexo::JoinedEvent>(mine) : nullptr;
}

const nexo::ErrorEvent* errorFor(RawConnection& c, std::int32_t requestId) {
    auto mine = [requestId](const nexo::ErrorEvent& e) { return e.requestId == requestId; };
    return c.waitFor<nexo::ErrorEvent>(mine) ? c.find<nexo::ErrorEvent>(mine) : nullptr;
}

} // namespace

// ---- frozen members -------------------------------------------------------------------------
// B stops reading (its process frozen), A goes on writing, then B is killed: what the server
// wrote to B's dead socket before it noticed is replayed with what came after, once each and in
// order, because B's client names the last event it received.
TEST(RoomSafety, FrozenThenKilledMemberGetsEveryEventItDidNotReceive) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.log();
    Relay relay(server.port());
    TestClient a(server.url(), "A"), b(relay.url(), "B");
    ASSERT_TRUE(a.connectNow() && b.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 100, duelOptions(100)));
    ASSERT_TRUE(joinOrCreate(b, 100, duelOptions(100)));
    ASSERT_TRUE(
        pumpAll({&a, &b}, [&] { return a.room().memberCount() == 2 && b.room().memberCount() == 2; }));
    const std::int32_t actorA = a.room().localActor;
    auto write = [&](int card) { ASSERT_TRUE(a.client.setPlayerProperties(actorA, {{"CardId", card}})); };
    for (int i = 1; i <= 3; ++i)
        write(i);
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("player") == 3; }));
    relay.freeze();
    for (int i = 4; i <= 10; ++i)
        write(i);
    // A's own notifications went out in the same broadcasts as B's: the server has sent B them.
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("player") == 10; }));
    relay.kill();
    ASSERT_TRUE(b.pumpUntil([&] { return b.client.state() == ClientState::Disconnected; }));
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("playerLeft") == 1; }));
    for (int i = 11; i <= 12; ++i)
        write(i);
    ASSERT_TRUE(a.pumpUntil([&] { return a.count("player") == 12; }));
    ASSERT_TRUE(b.client.reconnectAndRejoin());
    ASSERT_TRUE(b.pumpUntil([&] { return b.count("joined") == 2; }));
    b.pumpUntil([&] { return b.count("player") >= 12; }, 5s);
    EXPECT_EQ(cardsSeen(b), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(intOf(b.room().member(actorA)->properties.at("CardId")), 12);
}

// ---- seats and identities -------------------------------------------------------------------
// Knowing a seat's secret is not enough: the rejoin must come from the seat's own user.
TEST(RoomSafety, ASeatIsNotTakenWithItsSecretFromAnotherUser) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.log();
    RawConnection owner(server.url()), thief(server.url());
    ASSERT_TRUE(owner.connectAsGuest("Carol") && thief.connectAsGuest("Mallory"));
    const nexo::JoinedEvent* joined = createRoom(owner, 1, duelOptions(5));
    ASSERT_NE(joined, nullptr);
    const nexo::RejoinRequest seat{2, joined->room, joined->actor, joined->secret};
    owner.send(nexo::LeaveRequest{3, true});
    ASSERT_TRUE(owner.waitFor<nexo::LeftRoomEvent>());
    thief.send(seat);
    const nexo::ErrorEvent* refused = errorFor(thief, 2);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, ErrorCode::RejoinRefused);
    // The seat is still there for its owner.
    RawConnection back(server.url());
    ASSERT_TRUE(back.connectAsGuest("Carol"));
    back.send(seat);
    ASSERT_TRUE(back.waitFor<nexo::JoinedEvent>([](const auto& e) { return e.isRejoin; }));
}

// A guest that names itself after a verified user gets an id of the guest space, and members say
// who was verified; a social id in the guest space is refused outright.
TEST(RoomSafety, AGuestCannotTakeAVerifiedUserId) {
    StandInHttp graph([](const std::string& target) -> std::pair<int, std::string> {
        if (target.find("access_token=good") != std::string::npos)
            return {200, R"({"id":"fb-42"})"};
        if (target.find("access_token=odd") != std::string::npos)
            return {200, R"({"id":"guest:Ada"})"};
        return {401, "{}"};
    });
    ServerProcess server("[social]\nverify_url = \"http://127.0.0.1:" + std::to_string(graph.port()) +
                         "/me?fields=id&access_token=\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    RawConnection verified(server.url()), guest(server.url());
    verified.send(
        nexo::ConnectRequest{"0.1.5", "Bob", "fb-42", nexo::AuthType::Facebook, {{"token", "good"}}});
    ASSERT_TRUE(verified.waitFor<nexo::ConnectedEvent>());
    EXPECT_EQ(verified.find<nexo::ConnectedEvent>()->userId, "fb-42");
    guest.send(nexo::ConnectRequest{"0.1.5", "Bob", "fb-42", nexo::AuthType::Guest, {}});
    ASSERT_TRUE(guest.waitFor<nexo::ConnectedEvent>());
    EXPECT_EQ(guest.find<nexo::ConnectedEvent>()->userId, "guest:fb-42");

    ASSERT_NE(createRoom(verified, 1, duelOptions(9)), nullptr);
    guest.send(nexo::JoinRandomRequest{2, {{"WinCoins", 9}}, 2});
    ASSERT_TRUE(guest.waitFor<nexo::JoinedEvent>());
    const auto& members = guest.find<nexo::JoinedEvent>()->members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].userId, "fb-42");
    EXPECT_TRUE(members[0].isVerified);
    EXPECT_EQ(members[1].userId, "guest:fb-42");
    EXPECT_FALSE(members[1].isVerified);

    RawConnection intruder(server.url());
    intruder.send(
        nexo::ConnectRequest{"0.1.5", "Ada", "guest:Ada", nexo::AuthType::Facebook, {{"token", "odd"}}});
    ASSERT_TRUE(intruder.waitClosed());
    EXPECT_NE(intruder.reason().find("authFailed"), std::string::npos) << intruder.reason();
    EXPECT_EQ(intruder.find<nexo::ConnectedEvent>(), nullptr);
}

// A client back after a drop sends its social connect and its rejoin in one frame: the rejoin
// waits for the token check and then takes the seat back; when the check fails, nothing held is
// answered and the connection is closed for the login.
TEST(RoomSafety, ARejoinSentWithASocialConnectWaitsForTheTokenCheck) {
    StandInHttp graph([](const std::string& target) -> std::pair<int, std::string> {
        if (target.find("access_token=good") != std::string::npos)
            return {200, R"({"id":"fb-42"})"};
        return {401, "{}"};
    });
    ServerProcess server("[social]\nverify_url = \"http://127.0.0.1:" + std::to_string(graph.port()) +
                         "/me?fields=id&access_token=\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    const auto socialConnect = [](const std::string& token) {
        return nexo::ConnectRequest{"0.1.5", "Bob", "fb-42", nexo::AuthType::Facebook, {{"token", token}}};
    };
    RawConnection owner(server.url());
    owner.send(socialConnect("good"));
    ASSERT_TRUE(owner.waitFor<nexo::ConnectedEvent>());
    const nexo::JoinedEvent* joined = createRoom(owner, 1, duelOptions(11, 30000));
    ASSERT_NE(joined, nullptr);
    // Copied: the connection's event list grows, and `joined` points into it.
    const nexo::RejoinRequest seat{2, joined->room, joined->actor, joined->secret};
    owner.send(nexo::LeaveRequest{3, true});
    ASSERT_TRUE(owner.waitFor<nexo::LeftRoomEvent>());

    struct Case {
        const char* name;
        const char* token;
        bool accepted;
    };
    const Case cases[] = {{"token refused", "bad", false}, {"token confirmed", "good", true}};
    for (const Case& c : cases) {
        RawConnection back(server.url());
        std::string frame;
        nexo::encodeRequest(socialConnect(c.token), frame);
        nexo::encodeRequest(seat, frame);
        back.sendBytes(std::move(frame));
        if (c.accepted) {
            ASSERT_TRUE(back.waitFor<nexo::JoinedEvent>([](const auto& e) { return e.isRejoin; })) << c.name;
            EXPECT_EQ(back.find<nexo::JoinedEvent>()->actor, seat.actor) << c.name;
            EXPECT_NE(back.find<nexo::ConnectedEvent>(), nullptr) << c.name;
        } else {
            ASSERT_TRUE(back.waitClosed()) << c.name;
            EXPECT_NE(back.reason().find("authFailed"), std::string::npos) << back.reason();
            EXPECT_EQ(back.find<nexo::JoinedEvent>(), nullptr) << c.name;
        }
        EXPECT_EQ(
            back.find<nexo::ErrorEvent>([](const auto& e) { return e.code == ErrorCode::NotConnected; }),
            nullptr)
            << c.name;
    }
}

// ---- room caps ------------------------------------------------------------------------------
// Creating and leaving rooms in a loop stops at the connection's cap; an initial table past 8 KiB
// is refused as a write would be; a long emptyTtl is cut to the node's. The connection stays up.
TEST(RoomSafety, RoomsCannotBePiledUp) {
    ServerProcess server("[limits]\nmax_rooms_per_connection = 3\nmax_empty_ttl_ms = 60000\n");
    ASSERT_TRUE(server.ok()) << server.log();
    RawConnection c(server.url());
    ASSERT_TRUE(c.connectAsGuest("churn"));
    nexo::RoomOptions o = duelOptions(1, 0, nexo::limits::maxTtlMs);
    o.alwaysNew = true;
    std::int32_t rid = 1;
    for (int i = 0; i < 3; ++i, rid += 2) {
        const nexo::JoinedEvent* joined = createRoom(c, rid, o);
        ASSERT_NE(joined, nullptr) << i;
        EXPECT_EQ(joined->emptyRoomTtlMs, 60000);
        c.send(nexo::LeaveRequest{rid + 1, false});
        ASSERT_TRUE(c.waitFor<nexo::LeftRoomEvent>([&](const auto& e) { return e.requestId == rid + 1; }));
    }
    c.send(nexo::CreateRoomRequest{rid, o});
    const nexo::ErrorEvent* capped = errorFor(c, rid);
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->code, ErrorCode::RoomLimit);

    RawConnection big(server.url());
    ASSERT_TRUE(big.connectAsGuest("big"));
    nexo::RoomOptions heavy = duelOptions(2);
    for (int i = 0; i < 9; ++i)
        heavy.properties.emplace_back("blob" + std::to_string(i), std::string(1000, 'x'));
    big.send(nexo::CreateRoomRequest{7, heavy});
    const nexo::ErrorEvent* tooLarge = errorFor(big, 7);
    ASSERT_NE(tooLarge, nullptr);
    EXPECT_EQ(tooLarge->code, ErrorCode::TooLarge);
    EXPECT_EQ(metric(server.httpPort(), "nexo_rooms"), 3);
    // Refusals keep the connection.
    big.send(nexo::TimeRequest{1.0});
    EXPECT_TRUE(big.waitFor<nexo::TimeEvent>());
}

// ---- one hostile guest ----------------------------------------------------------------------
namespace {

// Connects as guest `uid`; the connected event, or the error the connect was refused with.
struct Joined {
    std::unique_ptr<RawConnection> c;
    bool connected = false;
    std::optional<ErrorCode> refusal;
};
Joined connectAs(const ServerProcess& server, const std::string& uid) {
    Joined j;
    j.c = std::make_unique<RawConnection>(server.url());
    j.c->send(nexo::ConnectRequest{"0.1.5", uid, uid, nexo::AuthType::Guest, {}});
    waitUntil(
        [&] { return j.c->find<nexo::ConnectedEvent>() || j.c->find<nexo::ErrorEvent>() || j.c->closed(); });
    j.connected = j.c->find<nexo::ConnectedEvent>() != nullptr;
    if (auto* e = j.c->find<nexo::ErrorEvent>())
        j.refusal = e->code;
    return j;
}

// Creates rooms and leaves each (so the connection's own cap is never what stops it) until one is
// refused; the rooms created.
int createUntilRefused(RawConnection& c, int most, std::string* why = nullptr) {
    nexo::RoomOptions o = duelOptions(1, 0, nexo::limits::maxTtlMs);
    o.alwaysNew = true;
    for (int i = 0; i < most; ++i) {
        const std::int32_t rid = 100 + 2 * i;
        c.send(nexo::CreateRoomRequest{rid, o});
        waitUntil([&] {
            return c.find<nexo::JoinedEvent>([&](const auto& e) { return e.requestId == rid; }) ||
                   c.find<nexo::ErrorEvent>([&](const auto& e) { return e.requestId == rid; });
        });
        if (auto* e = c.find<nexo::ErrorEvent>([&](const auto& e) { return e.requestId == rid; })) {
            if (why)
                *why = e->message;
            return i;
        }
        c.send(nexo::LeaveRequest{rid + 1, false});
        c.waitFor<nexo::LeftRoomEvent>([&](const auto& e) { return e.requestId == rid + 1; });
    }
    return most;
}

} // namespace

// One guest id over many connections holds no more connections and rooms than its limits, however
// often it reconnects; another user on the same machine still creates its room; and the empty rooms
// the guest made and left end soon after (the short life of abandoned rooms), not after emptyTtl.
TEST(RoomSafety, OneUserIdHoldsItsShareOverAnyNumberOfConnections) {
    ServerProcess server("[limits]\nmax_connections_per_user = 3\nmax_rooms_per_user = 5\n"
                         "max_rooms_per_connection = 4\nabandoned_room_ttl_ms = 1000\n");
    ASSERT_TRUE(server.ok()) << server.log();
    std::vector<Joined> evil;
    for (int i = 0; i < 6; ++i)
        evil.push_back(connectAs(server, "evil"));
    int connected = 0;
    for (auto& j : evil) {
        connected += j.connected;
        if (!j.connected) {
            EXPECT_EQ(j.refusal, ErrorCode::Overloaded);
            EXPECT_TRUE(j.c->waitClosed());
        }
    }
    EXPECT_EQ(connected, 3);
    // Rooms over every connection it holds, and over new ones after dropping them.
    int rooms = 0;
    std::string why;
    for (auto& j : evil)
        if (j.connected)
            rooms += createUntilRefused(*j.c, 10, &why);
    EXPECT_EQ(rooms, 5);
    EXPECT_NE(why.find("user id"), std::string::npos) << why;
    EXPECT_LE(metric(server.httpPort(), "nexo_rooms"), 5);

    Joined fair = connectAs(server, "fair");
    ASSERT_TRUE(fair.connected);
    EXPECT_EQ(createUntilRefused(*fair.c, 1), 1) << "another user id is not held back";

    // The guest's rooms were left empty by their creator: they end within the short time, and the
    // guest may create again.
    evil.clear();
    EXPECT_TRUE(waitUntil([&] { return metric(server.httpPort(), "nexo_rooms") == 0; }, 30s));
    Joined again = connectAs(server, "evil");
    ASSERT_TRUE(again.connected);
    EXPECT_EQ(createUntilRefused(*again.c, 1), 1);
    EXPECT_GE(metric(server.httpPort(), "nexo_limit_refusals_total"), 3) << "the connections refused";
}

// One source address, under many user ids: its connections past the limit are let go at accept,
// and its rooms are capped however many ids it uses.
TEST(RoomSafety, OneAddressHoldsItsShareUnderAnyNumberOfUserIds) {
    ServerProcess server("[limits]\nlimit_loopback = true\nmax_connections_per_address = 6\n"
                         "max_rooms_per_address = 7\nmax_rooms_per_user = 100\n");
    ASSERT_TRUE(server.ok()) << server.log();
    std::vector<Joined> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(connectAs(server, "id" + std::to_string(i)));
    int connected = 0, rooms = 0;
    std::string why;
    for (auto& j : ids) {
        connected += j.connected;
        if (j.connected)
            rooms += createUntilRefused(*j.c, 3, &why);
    }
    EXPECT_EQ(connected, 6);
    EXPECT_EQ(rooms, 7);
    EXPECT_NE(why.find("address"), std::string::npos) << why;
    EXPECT_EQ(metric(server.httpPort(), "nexo_rooms"), 7);
}

// The room-filling attack, bounded: a guest with no limits of its own but the node's memory budget
// creates rooms with full tables and leaves them until the node refuses. The node's resident size
// stays near its budget, a duel that was running goes on, and new connections are told why they
// are refused.
TEST(RoomSafety, PastItsMemoryBudgetTheNodeRefusesNewRoomsAndConnectionsAndRunningRoomsGoOn) {
    if (sanitizedBuild)
        GTEST_SKIP() << "the sanitizers' allocator keeps freed memory: the budget would say little";
    constexpr long slackKiB = 16 * 1024;
    long budgetKiB = 0;
    std::unique_ptr<ServerProcess> server;
    {
        // The budget is the idle node's resident size and 48 MiB.
        ServerProcess probe;
        ASSERT_TRUE(probe.ok());
        budgetKiB = residentKiB(probe.pid()) + 48 * 1024;
    }
    server = std::make_unique<ServerProcess>(
        "[limits]\nmemory_budget_mb = " + std::to_string(budgetKiB / 1024) +
        "\nmax_rooms = 1000000\nmax_rooms_per_connection = 1000000\nmax_rooms_per_user = 1000000\n"
        "creates_per_second_per_user = 1000000\ncreate_burst_per_user = 1000000\n"
        "requests_per_second = 1000000\nrequest_burst = 1000000\nabandoned_room_ttl_ms = 600000\n");
    ASSERT_TRUE(server->ok()) << server->log();
    TestClient a(server->url(), "a"), b(server->url(), "b");
    ASSERT_TRUE(a.connectNow() && b.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 9, duelOptions(9)));
    ASSERT_TRUE(joinOrCreate(b, 9, duelOptions(9)));

    Joined attacker = connectAs(*server, "filler");
    ASSERT_TRUE(attacker.connected);
    nexo::RoomOptions heavy = duelOptions(1, 0, nexo::limits::maxTtlMs);
    heavy.alwaysNew = true;
    for (int i = 0; i < 7; ++i)
        heavy.properties.emplace_back("blob" + std::to_string(i), std::string(1000, 'x'));
    std::string why;
    int created = 0;
    long peakKiB = 0;
    // One create at a time (a frame holds at most 16 KiB), each room left at once.
    for (std::int32_t rid = 1; rid < 400000; rid += 2) {
        attacker.c->send(nexo::CreateRoomRequest{rid, heavy});
        ASSERT_TRUE(waitUntil([&] {
            return attacker.c->find<nexo::ErrorEvent>([&](const auto& e) { return e.requestId == rid; }) ||
                   attacker.c->find<nexo::JoinedEvent>([&](const auto& e) { return e.requestId == rid; });
        }));
        if (auto* e = attacker.c->find<nexo::ErrorEvent>([&](const auto& e) { return e.requestId == rid; })) {
            why = e->message;
            EXPECT_EQ(e->code, ErrorCode::RoomLimit) << e->message;
            break;
        }
        attacker.c->send(nexo::LeaveRequest{rid + 1, false});
        ++created;
        if (created % 100 == 0)
            peakKiB = std::max(peakKiB, residentKiB(server->pid()));
        if (peakKiB >= budgetKiB + slackKiB)
            break; // nothing held it back
    }
    peakKiB = std::max(peakKiB, residentKiB(server->pid()));
    EXPECT_NE(why.find("memory budget"), std::string::npos) << why << " after " << created << " rooms";
    EXPECT_LT(peakKiB, budgetKiB + slackKiB) << "budget " << budgetKiB << " KiB";

    // The duel goes on.
    a.client.setRoomProperties({{"Score", 1}});
    EXPECT_TRUE(pumpAll({&a, &b}, [&] { return b.count("room") >= 1; }));
    // A new connection is refused, saying so, with a close that asks to come back later.
    Joined late = connectAs(*server, "late");
    EXPECT_FALSE(late.connected);
    EXPECT_EQ(late.refusal, ErrorCode::Overloaded);
    EXPECT_TRUE(late.c->waitClosed());
    EXPECT_NE(late.c->reason().find("1013"), std::string::npos) << late.c->reason();
    std::printf("budget %ld KiB: %d rooms before the refusal, peak %ld KiB\n", budgetKiB, created, peakKiB);
}
