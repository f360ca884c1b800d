// The session core over an in-memory transport that fails at its Nth step: for every N through a
// session's whole life (the upgrade, connect, join, writes, a leave, a rejoin, a leave), the server
// neither crashes nor keeps the session, closes with the documented code, and the other member of
// the room carries on. Run it under the sanitizer build too: a leak or a use after free there is
// the failure this loop is for.
#include <gtest/gtest.h>

#include <set>

#include "MemorySession.h"
#include "nexo/protocol/WebSocketFrames.h"

using namespace nexo;
using namespace nexotest;

namespace {

// The other member: it creates the room and never fails.
std::shared_ptr<MemorySession> openCreator(MemoryServer& server) {
    auto b = server.open();
    b->deliver(ConnectRequest{"v1", "B", "b", AuthType::Guest, {}});
    RoomOptions options;
    options.maxPlayers = 4;
    options.playerTtlMs = 60000;
    options.emptyRoomTtlMs = 60000;
    b->deliver(CreateRoomRequest{1, options});
    server.loop.run();
    return b;
}

// A's life, one client message per step; each may depend on what A has been told so far.
std::vector<std::function<Request(const MemorySession&)>> lifeOfA() {
    auto joined = [](const MemorySession& a) {
        auto j = a.all<JoinedEvent>();
        return j.empty() ? JoinedEvent{} : j.back();
    };
    return {
        [](const MemorySession&) {
            return ConnectRequest{"v1", "A", "a", AuthType::Guest, {}};
        },
        [](const MemorySession&) {
            return JoinRandomRequest{2, {}, 0};
        },
        [=](const MemorySession& a) {
            return SetPlayerPropertiesRequest{joined(a).actor, {{"k", 1}}};
        },
        [=](const MemorySession& a) {
            return SetPlayerPropertiesRequest{joined(a).actor, {{"k", 2}}};
        },
        [](const MemorySession&) {
            return SetRoomPropertiesRequest{{{"r", std::string("x")}}};
        },
        [](const MemorySession&) {
            return LeaveRequest{3, true};
        },
        [=](const MemorySession& a) {
            const auto j = joined(a);
            return RejoinRequest{4, j.room, j.actor, j.secret};
        },
        [=](const MemorySession& a) {
            return SetPlayerPropertiesRequest{joined(a).actor, {{"k", 3}}};
        },
        [](const MemorySession&) {
            return LeaveRequest{5, false};
        },
    };
}

// The actors B sees as active members, from its own events.
std::set<std::int32_t> activeAsSeenBy(const MemorySession& b) {
    std::set<std::int32_t> active;
    for (const auto& e : b.events) {
        if (auto* j = std::get_if<JoinedEvent>(&e))
            for (const auto& m : j->members)
                if (m.isActive)
                    active.insert(m.actor);
        if (auto* p = std::get_if<PlayerEnteredEvent>(&e))
            active.insert(p->member.actor);
        if (auto* l = std::get_if<PlayerLeftEvent>(&e))
            active.erase(l->actor);
    }
    return active;
}

} // namespace

TEST(SessionCore, EveryFailingStepOfASessionsLifeEndsItCleanlyAndTheRoomGoesOn) {
    for (const Fault fault : {Fault::IoError, Fault::Garbage}) {
        bool wholeLifeRan = false;
        for (int failAt = 1; !wholeLifeRan && failAt < 200; ++failAt) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at step " +
                         std::to_string(failAt));
            MemoryServer server;
            auto b = openCreator(server);
            ASSERT_EQ(b->all<JoinedEvent>().size(), 1u);
            const auto bActor = b->all<JoinedEvent>()[0].actor;

            auto a = server.open(failAt, fault);
            std::weak_ptr<MemorySession> aWeak = a;
            for (const auto& next : lifeOfA()) {
                if (a->closed)
                    break;
                a->deliver(next(*a));
                server.loop.run();
            }
            if (!a->failed) {
                // The whole life went through: every answer arrived, ending with the final leave.
                wholeLifeRan = true;
                ASSERT_EQ(a->all<JoinedEvent>().size(), 2u);
                EXPECT_TRUE(a->all<JoinedEvent>()[1].isRejoin);
                ASSERT_FALSE(a->all<LeftRoomEvent>().empty());
                EXPECT_EQ(a->all<LeftRoomEvent>().back().requestId, 5);
                EXPECT_TRUE(a->all<ErrorEvent>().empty());
            }
            const bool closedByServer = a->closeCode.has_value();
            if (closedByServer) {
                // Only bytes that are not MessagePack make it close, and that is documented as
                // an error event (badFrame, rid 0) and then 1008.
                EXPECT_EQ(fault, Fault::Garbage);
                EXPECT_EQ(*a->closeCode, ws::close_code::policy);
                ASSERT_FALSE(a->all<ErrorEvent>().empty());
                EXPECT_EQ(a->all<ErrorEvent>().back().requestId, 0);
                EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::BadFrame);
            }
            EXPECT_FALSE(a->aborted);
            a->clientGoes();
            server.loop.run();

            // B carries on: its own write comes back to it, and A is no longer an active member.
            b->deliver(SetRoomPropertiesRequest{{{"after", failAt}}});
            server.loop.run();
            EXPECT_FALSE(b->closed);
            EXPECT_TRUE(b->all<ErrorEvent>().empty());
            ASSERT_FALSE(b->all<RoomPropertiesEvent>().empty());
            EXPECT_EQ(b->all<RoomPropertiesEvent>().back().properties, (PropertyList{{"after", failAt}}));
            EXPECT_EQ(activeAsSeenBy(*b), std::set<std::int32_t>{bActor});

            // Nothing keeps A: not the server's session list, not a room, not a queued task.
            a.reset();
            server.loop.run();
            EXPECT_TRUE(aWeak.expired());
            EXPECT_EQ(server.openSessions(), 1u);
            EXPECT_EQ(server.metrics.connections.load(), 1);
        }
        EXPECT_TRUE(wholeLifeRan) << "the loop never reached the end of the session's life";
    }
}

// A rejoin the room refuses leaves the session at the master stage, also for the requests that
// came with it in one frame: a join or create sent behind a refused rejoin is not taken for a
// second room.
TEST(SessionCore, ARequestInTheFrameOfARefusedRejoinIsHandledAtTheMasterStage) {
    struct Case {
        const char* name;
        Request next;
    };
    RoomOptions options;
    options.maxPlayers = 4;
    const Case cases[] = {
        {"create", CreateRoomRequest{7, options}},
        {"joinRandom", JoinRandomRequest{7, {}, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryServer server;
        auto b = openCreator(server);
        ASSERT_EQ(b->all<JoinedEvent>().size(), 1u);
        const std::string room = b->all<JoinedEvent>()[0].room;

        auto a = server.open();
        a->deliver(ConnectRequest{"v1", "A", "a", AuthType::Guest, {}});
        server.loop.run();
        std::string frame, next;
        encodeRequest(RejoinRequest{6, room, 2, "not the secret"}, frame);
        encodeRequest(c.next, next);
        a->deliverBytes(frame + next);
        server.loop.run();

        const auto errors = a->all<ErrorEvent>();
        ASSERT_EQ(errors.size(), 1u) << errors.back().message;
        EXPECT_EQ(errors[0].requestId, 6);
        EXPECT_EQ(errors[0].code, ErrorCode::RejoinRefused);
        ASSERT_EQ(a->all<JoinedEvent>().size(), 1u);
        EXPECT_EQ(a->all<JoinedEvent>()[0].requestId, 7);
        EXPECT_FALSE(a->closeCode);
    }
}
