// Several nexo-server nodes sharing one directory in a real redis-server that the test starts on a
// free port: seats claimed across nodes, redirects the client follows, a node that dies, a Redis
// that goes away and comes back. Skipped when redis-server is not installed.
#include <set>

#include "ClusterSupport.h"

namespace nexotest {
namespace {

class ClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("/usr/bin/redis-server") || !haveProgram("/usr/bin/redis-cli"))
            GTEST_SKIP() << "redis-server and redis-cli are needed (scripts/deps installs them)";
        redis = std::make_unique<RedisProcess>();
        ASSERT_TRUE(redis->ok()) << "redis-server did not start";
    }
    void startNodes(int n, const std::string& extra = "", int ttlMs = 1500) {
        for (int i = 0; i < n; ++i) {
            nodes.push_back(std::make_unique<ServerProcess>(
                extra + nodeConfig(*redis, std::string("n").append(std::to_string(i)), ttlMs)));
            ASSERT_TRUE(nodes.back()->ok()) << nodes.back()->log();
        }
        // Every node has sent its first heartbeat.
        ASSERT_TRUE(
            waitUntil([&] { return redisCli(redis->port(), "SCARD nexo:nodes") == std::to_string(n); }));
    }
    // Rooms of one node in the directory.
    int roomsOf(const std::string& node) const { return redis->roomsOf(node); }

    std::unique_ptr<RedisProcess> redis;
    std::vector<std::unique_ptr<ServerProcess>> nodes;
};

// Every client must end in a room of exactly two with no error; returns the rooms by name.
std::map<std::string, int> seatCounts(const std::vector<std::unique_ptr<TestClient>>& clients) {
    std::map<std::string, int> rooms;
    for (const auto& c : clients)
        if (c->client.inRoom())
            ++rooms[c->room().name];
    return rooms;
}

TEST_F(ClusterTest, TwoHundredSimultaneousJoinsOverThreeNodesMakeExactlyOneHundredFullRooms) {
    startNodes(3);
    if (HasFatalFailure())
        return;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 200; ++i)
        clients.push_back(
            std::make_unique<TestClient>(nodes[i % 3]->url(), std::string("p").append(std::to_string(i))));
    for (auto& c : clients)
        ASSERT_TRUE(c->client.connect());
    std::vector<TestClient*> all;
    for (auto& c : clients)
        all.push_back(c.get());
    ASSERT_TRUE(pumpAll(all, [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
            return c->client.state() == nexo::ClientState::ConnectedToMaster;
        });
    }));
    // The lobby's way in, all at once: join random by fee, create when none is found.
    const auto options = duelOptions(50);
    for (auto& c : clients) {
        TestClient* self = c.get();
        c->onJoinRandomFailure = [self, options] { self->client.createRoom(options); };
        ASSERT_TRUE(c->client.joinRandom({{"WinCoins", 50}}, 2));
    }
    ASSERT_TRUE(pumpAll(all, [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
            return (c->client.inRoom() && c->room().members.size() == 2) || c->count("createFailed") > 0 ||
                   c->count("error") > 0 || c->count("disconnected") > 0;
        });
    })) << "not every client sat in a full room";
    // What a client was refused, and why, for the message of a failure.
    auto refusals = [](const TestClient& c) {
        std::string out;
        for (const auto& e : c.events)
            if (e.kind == "createFailed" || e.kind == "joinFailed" || e.kind == "error")
                out += e.kind + " (code " + std::to_string(static_cast<int>(e.code)) + ") " + e.text + "; ";
        return out;
    };
    for (const auto& c : clients) {
        EXPECT_EQ(c->count("createFailed"), 0u) << c->client.nickname() << ": " << refusals(*c);
        EXPECT_EQ(c->count("error"), 0u) << c->client.nickname() << ": " << refusals(*c);
        EXPECT_EQ(c->count("disconnected"), 0u) << c->client.nickname();
        EXPECT_EQ(c->count("connected"), 1u) << "a redirect is not a new connection for the game";
    }
    const auto rooms = seatCounts(clients);
    EXPECT_EQ(rooms.size(), 100u);
    for (const auto& [name, seated] : rooms)
        EXPECT_EQ(seated, 2) << name;
    // The full rooms are offered nowhere: a newcomer finds no match.
    TestClient late(nodes[0]->url(), "late");
    ASSERT_TRUE(late.connectNow());
    ASSERT_TRUE(late.client.joinRandom({{"WinCoins", 50}}, 2));
    ASSERT_TRUE(late.pumpUntil([&] { return late.count("joinFailed") > 0 || late.client.inRoom(); }));
    EXPECT_EQ(late.count("joinFailed"), 1u);
    double redirects = 0;
    for (auto& n : nodes)
        redirects += metric(n->httpPort(), "nexo_redirects_total");
    EXPECT_GT(redirects, 0) << "the joins never crossed nodes";
}

TEST_F(ClusterTest, TheClientFollowsARedirectAndARejoinFindsTheNodeThatHoldsTheRoom) {
    startNodes(2);
    if (HasFatalFailure())
        return;
    TestClient owner(nodes[0]->url(), "owner");
    ASSERT_TRUE(owner.connectNow());
    ASSERT_TRUE(joinOrCreate(owner, 9, duelOptions(9, 10000)));
    const std::string roomName = owner.room().name;
    EXPECT_EQ(roomName.rfind("n0-", 0), 0u) << roomName;

    TestClient guest(nodes[1]->url(), "guest");
    ASSERT_TRUE(guest.connectNow());
    ASSERT_TRUE(joinOrCreate(guest, 9, duelOptions(9, 10000)));
    EXPECT_EQ(guest.room().name, roomName);
    EXPECT_EQ(guest.count("connected"), 1u);
    EXPECT_EQ(metric(nodes[1]->httpPort(), "nexo_redirects_total"), 1);
    ASSERT_TRUE(owner.pumpUntil([&] { return owner.count("entered") == 1; }));

    // A write reaches both members in the room on node 0.
    ASSERT_TRUE(guest.client.setRoomProperties({{"turn", 1}}));
    ASSERT_TRUE(
        pumpAll({&owner, &guest}, [&] { return owner.count("room") == 1 && guest.count("room") == 1; }));

    // The guest loses its connection; its rejoin, sent to node 1, is sent on to node 0, and what
    // the owner wrote meanwhile arrives.
    guest.client.disconnect();
    ASSERT_TRUE(guest.pumpUntil([&] { return guest.client.state() == nexo::ClientState::Disconnected; }));
    ASSERT_TRUE(owner.pumpUntil([&] { return owner.count("playerLeft") == 1; }));
    ASSERT_TRUE(owner.client.setRoomProperties({{"turn", 2}}));
    ASSERT_TRUE(guest.client.reconnectAndRejoin());
    ASSERT_TRUE(guest.pumpUntil([&] { return guest.client.inRoom() || guest.count("rejoinFailed") > 0; }));
    ASSERT_TRUE(guest.client.inRoom());
    EXPECT_EQ(guest.room().name, roomName);
    ASSERT_TRUE(guest.pumpUntil([&] {
        auto* v = nexo::findValue(guest.room().properties, "turn");
        return v && *v == nexo::Value(std::int32_t{2});
    }));
    EXPECT_EQ(metric(nodes[1]->httpPort(), "nexo_redirects_total"), 2);
}

// A redirect's ticket is the seat of the user it was issued for: shown by another user id on the
// node that holds the room it is refused, and it stays there for the user it belongs to.
TEST_F(ClusterTest, ARedirectTicketSeatsOnlyTheUserItWasIssuedFor) {
    startNodes(2);
    if (HasFatalFailure())
        return;
    TestClient owner(nodes[0]->url(), "owner");
    ASSERT_TRUE(owner.connectNow());
    ASSERT_TRUE(joinOrCreate(owner, 13, duelOptions(13, 10000)));

    RawConnection alice(nodes[1]->url());
    ASSERT_TRUE(alice.connectAsGuest("Alice"));
    alice.send(nexo::JoinRandomRequest{5, {{"WinCoins", 13}}, 2});
    ASSERT_TRUE(alice.waitFor<nexo::RedirectEvent>());
    const nexo::RedirectEvent redirect = *alice.find<nexo::RedirectEvent>();
    ASSERT_FALSE(redirect.ticket.empty());
    const nexo::JoinRoomRequest join{6, redirect.room, redirect.ticket};
    auto answered = [](RawConnection& c) {
        return waitUntil([&] { return c.find<nexo::JoinedEvent>() || c.find<nexo::ErrorEvent>(); });
    };

    RawConnection mallory(redirect.url);
    ASSERT_TRUE(mallory.connectAsGuest("Mallory"));
    mallory.send(join);
    ASSERT_TRUE(answered(mallory));
    EXPECT_EQ(mallory.find<nexo::JoinedEvent>(), nullptr) << "another user took the seat";
    ASSERT_NE(mallory.find<nexo::ErrorEvent>(), nullptr);
    EXPECT_EQ(mallory.find<nexo::ErrorEvent>()->code, nexo::ErrorCode::NoSuchRoom);

    RawConnection aliceThere(redirect.url);
    ASSERT_TRUE(aliceThere.connectAsGuest("Alice"));
    aliceThere.send(join);
    ASSERT_TRUE(answered(aliceThere));
    EXPECT_EQ(aliceThere.find<nexo::ErrorEvent>(), nullptr);
    ASSERT_NE(aliceThere.find<nexo::JoinedEvent>(), nullptr);
    EXPECT_EQ(aliceThere.find<nexo::JoinedEvent>()->room, redirect.room);
}

TEST_F(ClusterTest, ADeadNodesRoomsLeaveTheDirectoryAndMatchmakingGoesOn) {
    startNodes(2);
    if (HasFatalFailure())
        return;
    TestClient waiting(nodes[0]->url(), "waiting");
    ASSERT_TRUE(waiting.connectNow());
    ASSERT_TRUE(joinOrCreate(waiting, 3, duelOptions(3)));
    ASSERT_TRUE(waitUntil([&] { return roomsOf("n0") == 1; }));
    const std::string deadRoom = waiting.room().name;

    ::kill(nodes[0]->pid(), SIGKILL);
    ASSERT_TRUE(waiting.pumpUntil([&] { return waiting.count("disconnected") == 1; }));
    // Gone from the directory within a few heartbeat lifetimes (1.5 s each here).
    ASSERT_TRUE(waitUntil([&] { return redisCli(redis->port(), "SISMEMBER nexo:nodes n0") == "0"; }, 30s));
    EXPECT_EQ(roomsOf("n0"), 0);
    EXPECT_EQ(redisCli(redis->port(), "EXISTS nexo:room:" + deadRoom), "0");

    // A player on the live node is not sent to the dead room: it makes its own.
    TestClient next(nodes[1]->url(), "next");
    ASSERT_TRUE(next.connectNow());
    ASSERT_TRUE(joinOrCreate(next, 3, duelOptions(3)));
    EXPECT_EQ(next.room().name.rfind("n1-", 0), 0u) << next.room().name;
}

TEST_F(ClusterTest, ANodeKilledMidDuelStrandsNobody) {
    startNodes(2);
    if (HasFatalFailure())
        return;
    // A duel on node 0, one of its players sent there from node 1.
    TestClient a(nodes[0]->url(), "a"), b(nodes[1]->url(), "b");
    ASSERT_TRUE(a.connectNow() && b.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 8, duelOptions(8, 10000)));
    ASSERT_TRUE(joinOrCreate(b, 8, duelOptions(8, 10000)));
    ASSERT_EQ(a.room().name, b.room().name);
    ASSERT_TRUE(a.client.setRoomProperties({{"claim", 1}}));
    ASSERT_TRUE(pumpAll({&a, &b}, [&] { return b.count("room") == 1; }));

    ::kill(nodes[0]->pid(), SIGKILL);
    ASSERT_TRUE(
        pumpAll({&a, &b}, [&] { return a.count("disconnected") == 1 && b.count("disconnected") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return roomsOf("n0") == 0; }, 30s));
    // Both try to take their seats back through the live node: the room is gone, so they are told,
    // and they meet again through matchmaking there.
    for (auto* c : {&a, &b}) {
        c->client.setSettings(nexo::ClientSettings{nodes[1]->url()});
        ASSERT_TRUE(c->client.reconnectAndRejoin());
    }
    ASSERT_TRUE(pumpAll({&a, &b}, [&] {
        return (a.count("rejoinFailed") || a.count("disconnected") == 2) &&
               (b.count("rejoinFailed") || b.count("disconnected") == 2);
    }));
    for (auto* c : {&a, &b})
        if (c->client.state() == nexo::ClientState::Disconnected) {
            ASSERT_TRUE(c->connectNow());
        }
    ASSERT_TRUE(pumpAll({&a, &b}, [&] {
        return a.client.state() == nexo::ClientState::ConnectedToMaster &&
               b.client.state() == nexo::ClientState::ConnectedToMaster;
    }));
    ASSERT_TRUE(joinOrCreate(a, 8, duelOptions(8, 10000)));
    ASSERT_TRUE(joinOrCreate(b, 8, duelOptions(8, 10000)));
    EXPECT_EQ(a.room().name, b.room().name);
    EXPECT_EQ(a.room().name.rfind("n1-", 0), 0u) << a.room().name;
}

TEST_F(ClusterTest, ADrainingNodeIsOfferedToNobodyAndLeavesTheDirectoryWhenDone) {
    startNodes(2, "drain_ms = 60000\n");
    if (HasFatalFailure())
        return;
    TestClient waiting(nodes[0]->url(), "waiting");
    ASSERT_TRUE(waiting.connectNow());
    ASSERT_TRUE(joinOrCreate(waiting, 4, duelOptions(4)));
    nodes[0]->terminate();
    ASSERT_TRUE(waitUntil([&] { return redisCli(redis->port(), "SISMEMBER nexo:draining n0") == "1"; }));
    // The waiting room on the draining node is not offered: the next player makes a room on n1.
    TestClient next(nodes[1]->url(), "next");
    ASSERT_TRUE(next.connectNow());
    ASSERT_TRUE(joinOrCreate(next, 4, duelOptions(4)));
    EXPECT_EQ(next.room().name.rfind("n1-", 0), 0u) << next.room().name;
    EXPECT_FALSE(nodes[0]->exited());
    // Its last room over, the draining node stops and takes its rooms out.
    ASSERT_TRUE(waiting.client.leaveRoom(false));
    ASSERT_TRUE(waiting.pumpUntil([&] { return nodes[0]->exited(); }, 30s));
    EXPECT_EQ(nodes[0]->status(), 0);
    EXPECT_EQ(roomsOf("n0"), 0);
    EXPECT_EQ(redisCli(redis->port(), "SISMEMBER nexo:nodes n0"), "0");
}

TEST_F(ClusterTest, ARestartedRedisGetsTheRoomsBackAndNoSeatIsGivenTwice) {
    startNodes(3);
    if (HasFatalFailure())
        return;
    // Three rooms waiting for a second player, one on each node.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(
            std::make_unique<TestClient>(nodes[i]->url(), std::string("w").append(std::to_string(i))));
        nexo::RoomOptions o = duelOptions(20 + i);
        ASSERT_TRUE(clients.back()->connectNow());
        ASSERT_TRUE(joinOrCreate(*clients.back(), 20 + i, o));
    }
    redis->kill();
    // While it is away, the rooms go on: a write still reaches its writer.
    ASSERT_TRUE(clients[0]->client.setRoomProperties({{"k", 1}}));
    ASSERT_TRUE(clients[0]->pumpUntil([&] { return clients[0]->count("room") == 1; }));
    // A join meanwhile is refused as unavailable, not lost.
    TestClient early(nodes[1]->url(), "early");
    ASSERT_TRUE(early.connectNow());
    ASSERT_TRUE(early.client.joinRandom({{"WinCoins", 20}}, 2));
    ASSERT_TRUE(early.pumpUntil([&] { return early.count("joinFailed") > 0 || early.client.inRoom(); }));
    ASSERT_EQ(early.count("joinFailed"), 1u);
    EXPECT_EQ(early.last("joinFailed")->code, nexo::ErrorCode::Unavailable);

    redis->start();
    ASSERT_TRUE(redis->ok());
    ASSERT_TRUE(waitUntil([&] { return roomsOf("n0") + roomsOf("n1") + roomsOf("n2") == 3; }, 30s));
    // Two players per fee now race for each waiting room from every node: one gets the seat, the
    // other makes a room of its own.
    std::vector<std::unique_ptr<TestClient>> racers;
    for (int i = 0; i < 6; ++i) {
        racers.push_back(
            std::make_unique<TestClient>(nodes[i % 3]->url(), std::string("r").append(std::to_string(i))));
        ASSERT_TRUE(racers.back()->connectNow());
    }
    for (int i = 0; i < 6; ++i) {
        TestClient* self = racers[i].get();
        const int fee = 20 + i / 2;
        self->onJoinRandomFailure = [self, fee] { self->client.createRoom(duelOptions(fee)); };
        ASSERT_TRUE(self->client.joinRandom({{"WinCoins", fee}}, 2));
    }
    std::vector<TestClient*> all;
    for (auto& c : clients)
        all.push_back(c.get());
    for (auto& c : racers)
        all.push_back(c.get());
    ASSERT_TRUE(pumpAll(all, [&] {
        return std::all_of(racers.begin(), racers.end(), [](const auto& c) {
            return c->client.inRoom() || c->count("createFailed") > 0 || c->count("error") > 0;
        });
    }));
    std::map<std::string, int> seated;
    for (auto* c : all)
        if (c->client.inRoom())
            ++seated[c->room().name];
    int full = 0;
    for (const auto& [name, n] : seated) {
        EXPECT_LE(n, 2) << name << " got a seat twice";
        full += n == 2;
    }
    EXPECT_EQ(full, 3) << "each waiting room was filled once";
    for (auto& c : clients)
        ASSERT_TRUE(c->pumpUntil([&] { return c->room().members.size() == 2; }));
}

TEST_F(ClusterTest, RedisKilledDuringMatchmakingWithEveryoneRetryingLeavesNoPlayerAlone) {
    startNodes(3);
    if (HasFatalFailure())
        return;
    constexpr int players = 60;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<Lobbyist> lobby;
    std::vector<TestClient*> all;
    for (int i = 0; i < players; ++i) {
        clients.push_back(
            std::make_unique<TestClient>(nodes[i % 3]->url(), std::string("p").append(std::to_string(i))));
        ASSERT_TRUE(clients.back()->client.connect());
        all.push_back(clients.back().get());
    }
    for (auto& c : clients)
        lobby.push_back(Lobbyist{*c, 70});
    ASSERT_TRUE(pumpAll(all, [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
            return c->client.state() == nexo::ClientState::ConnectedToMaster;
        });
    }));
    const auto step = [&] {
        for (auto& l : lobby)
            l.step();
        return false;
    };
    // Joins come in a few milliseconds apart; Redis dies after the thirtieth and is back a second
    // later, while the refused players keep trying.
    for (int i = 0; i < players; ++i) {
        lobby[i].start();
        pumpAll(all, step, 5ms);
        if (i == 29)
            redis->kill();
    }
    pumpAll(all, step, 1s);
    redis->start();
    ASSERT_TRUE(redis->ok());
    expectEveryoneSeated(all, lobby, *redis, {"n0", "n1", "n2"}, [&] {
        std::string text;
        for (auto& n : nodes)
            text += n->log();
        return text;
    });
}

// Redis back empty, and the first thing a node asks of it is a create: the node registers its
// rooms before that create's claim runs, but not the room the create itself reserved, or the claim
// would find that room as its own twin and the create would fail while a full ghost of it stayed in
// the directory. The heartbeat is slow here so that the create surely comes first.
TEST_F(ClusterTest, ACreateThatIsTheFirstClaimAfterARestartOfRedisGetsItsRoom) {
    startNodes(1, "", 30000);
    if (HasFatalFailure())
        return;
    TestClient creator(nodes[0]->url(), "creator"), guest(nodes[0]->url(), "guest");
    ASSERT_TRUE(creator.connectNow() && guest.connectNow());
    redis->kill();
    redis->start();
    ASSERT_TRUE(redis->ok());
    // The first attempts may meet the connection Redis closed, and the node dials again at most
    // every 250 ms; the lobby tries again a little later.
    for (int attempt = 0; attempt < 20 && !creator.client.inRoom(); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(300ms);
        const auto failed = creator.count("createFailed");
        ASSERT_TRUE(creator.client.createRoom(duelOptions(12)));
        ASSERT_TRUE(creator.pumpUntil(
            [&] { return creator.client.inRoom() || creator.count("createFailed") > failed; }));
        if (!creator.client.inRoom()) {
            EXPECT_EQ(creator.last("createFailed")->code, nexo::ErrorCode::Unavailable);
        }
    }
    ASSERT_TRUE(creator.client.inRoom());
    const std::string name = creator.room().name;
    EXPECT_EQ(redisCli(redis->port(), "HGET nexo:room:" + name + " seats"), "1");
    EXPECT_EQ(roomsOf("n0"), 1);
    ASSERT_TRUE(joinOrCreate(guest, 12, duelOptions(12)));
    EXPECT_EQ(guest.room().name, name);
}

// A node that crashes and is started again (systemd restarts it) while its heartbeat key still
// lives: the rooms of its earlier run are gone with that process, so the new run takes them out of
// the directory before it offers anything; else players elsewhere would be sent to rooms that no
// longer exist, over and over, since each refused seat goes back to the same room.
TEST_F(ClusterTest, ANodeStartedAgainUnderItsOldIdTakesTheRoomsOfItsEarlierRunOut) {
    startNodes(2, "", 30000); // a heartbeat key that outlives the restart
    if (HasFatalFailure())
        return;
    TestClient waiting(nodes[0]->url(), "waiting");
    ASSERT_TRUE(waiting.connectNow());
    ASSERT_TRUE(joinOrCreate(waiting, 13, duelOptions(13)));
    ASSERT_TRUE(waitUntil([&] { return roomsOf("n0") == 1; }));

    ::kill(nodes[0]->pid(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return nodes[0]->exited(); }));
    nodes[0] = std::make_unique<ServerProcess>(nodeConfig(*redis, "n0", 30000));
    ASSERT_TRUE(nodes[0]->ok()) << nodes[0]->log();
    ASSERT_TRUE(waitUntil([&] { return roomsOf("n0") == 0; }, 10s))
        << "the earlier run's room is still offered";

    // A player on n1 looking for that fee makes a room of its own, and one on the new n0 joins it.
    TestClient next(nodes[1]->url(), "next"), other(nodes[0]->url(), "other");
    ASSERT_TRUE(next.connectNow() && other.connectNow());
    std::vector<Lobbyist> lobby{Lobbyist{next, 13}};
    lobby[0].start();
    ASSERT_TRUE(next.pumpUntil(
        [&] {
            lobby[0].step();
            return next.client.inRoom();
        },
        20s))
        << "matchmaking for the fee is stuck";
    EXPECT_EQ(next.room().name.rfind("n1-", 0), 0u) << next.room().name;
    EXPECT_EQ(next.count("disconnected"), 0u) << "sent to a room of the earlier run";
    ASSERT_TRUE(joinOrCreate(other, 13, duelOptions(13)));
    EXPECT_EQ(other.room().name, next.room().name);
}

// Redis stops answering for a moment without losing anything (a network blip shorter than the
// heartbeat's time-to-live): what the node could not tell it meanwhile (here: the waiting player
// left) is told once Redis answers again, or the directory would go on counting a seat nobody
// holds, and the next player would sit alone in a room offered to nobody.
TEST_F(ClusterTest, WhatANodeCouldNotTellAPausedRedisIsToldWhenItAnswersAgain) {
    startNodes(2, "", 6000); // a heartbeat every 2 s, and a key that outlives the pause
    if (HasFatalFailure())
        return;
    TestClient waiting(nodes[0]->url(), "waiting");
    ASSERT_TRUE(waiting.connectNow());
    ASSERT_TRUE(joinOrCreate(waiting, 14, duelOptions(14)));
    const std::string name = waiting.room().name;
    ASSERT_TRUE(waitUntil([&] { return roomsOf("n0") == 1; }));

    redis->pause();
    ASSERT_TRUE(waiting.client.leaveRoom(false));
    ASSERT_TRUE(waiting.pumpUntil([&] { return waiting.count("left") == 1; }));
    // The node's call runs past its deadline and its breaker opens.
    ASSERT_TRUE(waitUntil([&] { return metric(nodes[0]->httpPort(), "nexo_directory_up") == 0; }, 30s));
    redis->resume();
    // Both nodes see Redis again before the players below look for a match: a node whose probe has
    // not yet come round would answer them unavailable, which the lobby retries, but a claim then
    // may race the other node's registration.
    for (const auto& node : nodes)
        ASSERT_TRUE(waitUntil([&] { return metric(node->httpPort(), "nexo_directory_up") == 1; }, 30s));
    EXPECT_TRUE(
        waitUntil([&] { return redisCli(redis->port(), "HGET nexo:room:" + name + " seats") == "0"; }, 10s))
        << "the directory still counts the seat of the player who left";

    // Two players after the blip meet in one room, wherever it is.
    TestClient p(nodes[1]->url(), "p"), q(nodes[1]->url(), "q");
    ASSERT_TRUE(p.connectNow() && q.connectNow());
    std::vector<Lobbyist> lobby{Lobbyist{p, 14}};
    lobby[0].start();
    ASSERT_TRUE(p.pumpUntil([&] {
        lobby[0].step();
        return p.client.inRoom();
    }));
    lobby.push_back(Lobbyist{q, 14});
    lobby[1].start();
    expectEveryoneSeated({&p, &q}, lobby, *redis, {"n0", "n1"},
                         [&] { return nodes[0]->log() + nodes[1]->log(); });
    ASSERT_TRUE(p.client.inRoom() && q.client.inRoom());
    EXPECT_EQ(p.room().name, q.room().name);
}

// Redis frozen (SIGSTOP) with many players asking for a match on two nodes at once: each request
// is answered (unavailable) while Redis is still frozen, instead of one after another as calls
// time out; /healthz tells the load balancer; a running duel goes on; once Redis answers again,
// matchmaking resumes.
TEST_F(ClusterTest, AFrozenRedisIsAnsweredWithoutWaitingAndMatchmakingComesBack) {
    startNodes(2, "", 6000); // a key that outlives the freeze
    if (HasFatalFailure())
        return;
    TestClient a(nodes[0]->url(), "a"), b(nodes[0]->url(), "b");
    ASSERT_TRUE(a.connectNow() && b.connectNow());
    ASSERT_TRUE(joinOrCreate(a, 31, duelOptions(31)));
    ASSERT_TRUE(joinOrCreate(b, 31, duelOptions(31)));
    ASSERT_TRUE(
        pumpAll({&a, &b}, [&] { return a.room().members.size() == 2 && b.room().name == a.room().name; }));

    constexpr int askers = 60; // a second each in a queue would outlast the wait below
    std::vector<std::unique_ptr<RawConnection>> raw;
    for (int i = 0; i < askers; ++i) {
        raw.push_back(std::make_unique<RawConnection>(nodes[i % 2]->url()));
        ASSERT_TRUE(raw.back()->connectAsGuest("asker" + std::to_string(i)));
    }
    redis->pause();
    for (auto& c : raw)
        c->send(nexo::JoinRandomRequest{5, {{"WinCoins", 32}}, 2});
    auto answered = [&] {
        int n = 0;
        for (auto& c : raw)
            n += c->find<nexo::ErrorEvent>([](const nexo::ErrorEvent& e) { return e.requestId == 5; }) !=
                 nullptr;
        return n;
    };
    const bool allAnswered = pumpAll(
        {&a, &b}, [&] { return answered() == askers; }, 20s);
    std::string health[2];
    for (int i = 0; i < 2; ++i)
        health[i] = httpGet(nodes[i]->httpPort(), "/healthz");
    // The duel's writes need no Redis.
    a.client.setRoomProperties({{"Score", 3}});
    const bool duelGoesOn = pumpAll(
        {&a, &b}, [&] { return b.count("room") >= 1; }, 10s);
    redis->resume();

    EXPECT_TRUE(allAnswered) << answered() << " of " << askers << " answered while Redis was frozen";
    for (auto& c : raw) {
        if (auto* e = c->find<nexo::ErrorEvent>([](const nexo::ErrorEvent& e) { return e.requestId == 5; })) {
            EXPECT_EQ(e->code, nexo::ErrorCode::Unavailable) << e->message;
        }
    }
    for (const auto& h : health) {
        EXPECT_NE(h.find("HTTP/1.1 503"), std::string::npos) << h;
        EXPECT_NE(h.find("matchmaking unavailable"), std::string::npos) << h;
    }
    EXPECT_TRUE(duelGoesOn);

    for (const auto& node : nodes) {
        EXPECT_TRUE(waitUntil([&] { return metric(node->httpPort(), "nexo_directory_up") == 1; }, 30s));
        EXPECT_NE(httpGet(node->httpPort(), "/healthz").find("HTTP/1.1 200"), std::string::npos);
    }
    TestClient p(nodes[0]->url(), "p"), q(nodes[1]->url(), "q");
    ASSERT_TRUE(p.connectNow() && q.connectNow());
    std::vector<Lobbyist> lobby{Lobbyist{p, 33}};
    lobby[0].start();
    ASSERT_TRUE(p.pumpUntil([&] {
        lobby[0].step();
        return p.client.inRoom();
    }));
    lobby.push_back(Lobbyist{q, 33});
    lobby[1].start();
    expectEveryoneSeated({&p, &q, &a, &b}, lobby, *redis, {"n0", "n1"},
                         [&] { return nodes[0]->log() + nodes[1]->log(); });
    EXPECT_EQ(p.room().name, q.room().name);
}

} // namespace
} // namespace nexotest
