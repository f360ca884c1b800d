// SIGTERM with a drain time: the node takes no new rooms and says so on /healthz, its running rooms
// go on until they are done or the drain time is over, and then the rest is closed with 1001
// ("shuttingDown").
#include "NexoTestSupport.h"

namespace nexotest {
namespace {

struct Duel {
    explicit Duel(const ServerProcess& server) : a(server.url(), "a"), b(server.url(), "b") {
        EXPECT_TRUE(a.connectNow() && b.connectNow());
        EXPECT_TRUE(joinOrCreate(a, 5, duelOptions(5)));
        EXPECT_TRUE(joinOrCreate(b, 5, duelOptions(5)));
    }
    TestClient a, b;
};

TEST(Drain, RunningRoomsFinishAndNoNewRoomIsTaken) {
    ServerProcess server("drain_ms = 60000\n");
    ASSERT_TRUE(server.ok());
    Duel duel(server);
    TestClient waiting(server.url(), "waiting");
    ASSERT_TRUE(waiting.connectNow());
    ASSERT_TRUE(joinOrCreate(waiting, 6, duelOptions(6)));
    TestClient newcomer(server.url(), "newcomer");
    ASSERT_TRUE(newcomer.connectNow());

    server.terminate();
    ASSERT_TRUE(waitUntil([&] { return metric(server.httpPort(), "nexo_draining") == 1; }));
    EXPECT_NE(httpGet(server.httpPort(), "/healthz").find("503"), std::string::npos);
    // No seat in the waiting room, and no new room.
    ASSERT_TRUE(newcomer.client.joinRandom({{"WinCoins", 6}}, 2));
    ASSERT_TRUE(
        newcomer.pumpUntil([&] { return newcomer.count("joinFailed") > 0 || newcomer.client.inRoom(); }));
    EXPECT_EQ(newcomer.last("joinFailed")->code, nexo::ErrorCode::NoMatch);
    ASSERT_TRUE(newcomer.client.createRoom(duelOptions(6)));
    ASSERT_TRUE(
        newcomer.pumpUntil([&] { return newcomer.count("createFailed") > 0 || newcomer.client.inRoom(); }));
    EXPECT_EQ(newcomer.last("createFailed")->code, nexo::ErrorCode::ShuttingDown);
    // The running duel goes on.
    ASSERT_TRUE(duel.a.client.setRoomProperties({{"move", 1}}));
    ASSERT_TRUE(duel.b.pumpUntil([&] { return duel.b.count("room") == 1; }));
    EXPECT_FALSE(server.exited());

    // Once every room is over, the node stops long before the drain time.
    for (auto* c : {&duel.a, &duel.b, &waiting})
        ASSERT_TRUE(c->client.leaveRoom(false));
    ASSERT_TRUE(pumpAll(
        {&duel.a, &duel.b, &waiting}, [&] { return server.exited(); }, 30s));
    EXPECT_EQ(server.status(), 0);
}

TEST(Drain, RoomsStillRunningWhenTheDrainTimeIsOverAreClosedWithGoingAway) {
    ServerProcess server("drain_ms = 1000\n");
    ASSERT_TRUE(server.ok());
    Duel duel(server);
    server.terminate();
    ASSERT_TRUE(pumpAll({&duel.a, &duel.b},
                        [&] { return duel.a.count("disconnected") && duel.b.count("disconnected"); }));
    for (auto* c : {&duel.a, &duel.b}) {
        ASSERT_NE(c->last("error"), nullptr);
        EXPECT_EQ(c->last("error")->code, nexo::ErrorCode::ShuttingDown);
    }
    ASSERT_TRUE(waitUntil([&] { return server.exited(); }));
    EXPECT_EQ(server.status(), 0);
}

} // namespace
} // namespace nexotest
