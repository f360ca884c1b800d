// Three nodes and Redis, each in a network namespace of its own, and the players in two more
// (NetnsSupport.h): a node killed in the middle of a duel, Redis killed and restarted during
// matchmaking, and a player cut off for longer than its seat's time-to-live. Needs root, ip, nft
// and redis-server; skipped with the reason otherwise.
#include "ClusterSupport.h"
#include "NetnsSupport.h"

namespace nexotest {
namespace {

class ClusterFaultTest : public ::testing::Test {
  protected:
    // Nodes notice a dead connection within 2 s here, as clients do.
    static constexpr int idleMs = 2000;

    void SetUp() override {
        if (const auto why = TestNetwork::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (!haveProgram("/usr/bin/redis-server") || !haveProgram("/usr/bin/redis-cli"))
            GTEST_SKIP() << "redis-server and redis-cli are needed (scripts/deps installs them)";
        net = std::make_unique<TestNetwork>();
        redisNs = net->addHost("r", 1);
        for (int i = 0; i < 3; ++i)
            nodeNs.push_back(net->addHost(std::string("n").append(std::to_string(i)), 11 + i));
        playersNs = net->addHost("c", 21);
        opponentNs = net->addHost("d", 22);
        if (!net->ok())
            GTEST_SKIP() << "cannot build the test network (" << net->failedStep() << ")";
        for (const auto& ns : {nodeNs[0], nodeNs[1], nodeNs[2], playersNs, opponentNs})
            ASSERT_TRUE(net->reaches(ns, net->ip(1)))
                << "the test network does not carry packets from " << ns;
        redis = std::make_unique<RedisProcess>(redisNs, net->ip(1));
        ASSERT_TRUE(redis->ok()) << "redis-server did not start";
        const std::string limits = "[limits]\nidle_timeout_ms = " + std::to_string(idleMs) + "\n";
        for (int i = 0; i < 3; ++i) {
            nodes.push_back(std::make_unique<ServerProcess>(limits + nodeConfig(*redis, ids[i]), 0, nodeNs[i],
                                                            net->ip(11 + i)));
            ASSERT_TRUE(nodes.back()->ok()) << nodes.back()->log();
        }
        ASSERT_TRUE(waitUntil([&] { return redis->cli("SCARD nexo:nodes") == "3"; }));
    }

    // A player whose connections start in namespace `ns`: its transport's thread is made there.
    std::unique_ptr<TestClient> player(const std::string& ns, int node, const std::string& nickname) {
        nexo::ClientSettings settings{nodes[node]->url()};
        settings.idleTimeoutMs = idleMs;
        settings.connectTimeoutMs = 2000;
        std::unique_ptr<TestClient> c;
        inNamespace(ns, [&] { c = std::make_unique<TestClient>(settings, nickname); });
        return c;
    }
    std::string logs() const {
        std::string text;
        for (const auto& n : nodes)
            text += n->log();
        return text;
    }

    const std::vector<std::string> ids{"n0", "n1", "n2"};
    std::unique_ptr<TestNetwork> net;
    std::string redisNs, playersNs, opponentNs;
    std::vector<std::string> nodeNs;
    std::unique_ptr<RedisProcess> redis;
    std::vector<std::unique_ptr<ServerProcess>> nodes;
};

// A duel on n0, one of its players sent there from n1, and a player waiting on n0 for another fee.
// n0 dies: its players are told at once, and players who were looking for a match on the other
// nodes meanwhile (some sent to n0's waiting room while its heartbeat key still lived) all find a
// full room there; n0's rooms leave the directory, and a rejoin into the dead duel is refused.
TEST_F(ClusterFaultTest, ANodeKilledMidDuelStrandsNobodyOnTheOthers) {
    auto a = player(playersNs, 0, "a"), b = player(playersNs, 1, "b"), w = player(playersNs, 0, "w");
    ASSERT_TRUE(a->connectNow() && b->connectNow() && w->connectNow());
    ASSERT_TRUE(joinOrCreate(*a, 8, duelOptions(8, 10000)));
    ASSERT_TRUE(joinOrCreate(*b, 8, duelOptions(8, 10000)));
    ASSERT_EQ(a->room().name, b->room().name);
    ASSERT_EQ(a->room().name.rfind("n0-", 0), 0u);
    ASSERT_TRUE(joinOrCreate(*w, 9, duelOptions(9)));
    ASSERT_TRUE(a->client.setRoomProperties({{"claim", 1}}));
    ASSERT_TRUE(pumpAll({a.get(), b.get()}, [&] { return b->count("room") == 1; }));

    std::vector<std::unique_ptr<TestClient>> newcomers;
    for (int i = 0; i < 9; ++i) {
        newcomers.push_back(player(playersNs, 1 + i % 2, std::string("x").append(std::to_string(i))));
        ASSERT_TRUE(newcomers.back()->connectNow());
    }
    ::kill(nodes[0]->pid(), SIGKILL);
    std::vector<Lobbyist> lobby;
    std::vector<TestClient*> everyone;
    for (int i = 0; i < 9; ++i) {
        lobby.push_back(Lobbyist{*newcomers[i], i < 5 ? 9 : 8});
        lobby.back().start();
        everyone.push_back(newcomers[i].get());
    }
    const auto step = [&] {
        for (auto& l : lobby)
            l.step();
    };
    ASSERT_TRUE(pumpAll({a.get(), b.get(), w.get()}, [&] {
        step();
        return a->count("disconnected") == 1 && b->count("disconnected") == 1 &&
               w->count("disconnected") == 1;
    })) << "the players of the dead node were not told";
    ASSERT_TRUE(pumpAll(
        everyone,
        [&] {
            step();
            return redis->cli("SISMEMBER nexo:nodes n0") == "0" && redis->roomsOf("n0") == 0;
        },
        30s))
        << "the dead node's rooms stayed in the directory";
    // The duel's room is gone with its node: a rejoin through a live node is refused.
    a->client.setSettings(nexo::ClientSettings{nodes[1]->url()});
    ASSERT_TRUE(a->client.reconnectAndRejoin());
    ASSERT_TRUE(a->pumpUntil([&] { return a->count("rejoinFailed") > 0 || a->count("disconnected") == 2; }));
    EXPECT_EQ(a->count("rejoinFailed"), 1u);
    // The three of n0 look for a match again on the live nodes, beside the newcomers.
    for (auto* c : {a.get(), b.get(), w.get()}) {
        if (c != a.get())
            c->client.setSettings(nexo::ClientSettings{nodes[c == b.get() ? 2 : 1]->url()});
        everyone.push_back(c);
        lobby.push_back(Lobbyist{*c, c == w.get() ? 9 : 8});
        lobby.back().seen = c->events.size();
        if (c->client.state() == nexo::ClientState::Disconnected)
            lobby.back().reconnecting = true, lobby.back().later();
        else
            lobby.back().start();
    }
    expectEveryoneSeated(everyone, lobby, *redis, ids, [&] { return logs(); });
    int sentToTheDead = 0;
    for (auto& c : newcomers)
        sentToTheDead += c->count("disconnected") > 0;
    std::cout << sentToTheDead << " of 9 newcomers were sent to the dead node first\n";
    for (auto* c : everyone)
        if (c->client.inRoom()) {
            EXPECT_NE(c->room().name.rfind("n0-", 0), 0u) << c->client.nickname() << " sits in a dead room";
        }
}

// Redis dies after half the players asked for a seat and is back, empty, a second later, while the
// refused players keep asking: no seat is given twice and no room is left half full.
TEST_F(ClusterFaultTest, RedisKilledAndRestartedDuringMatchmakingGivesNoSeatTwiceAndLeavesNoRoomHalfFull) {
    constexpr int players = 40;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<TestClient*> all;
    std::vector<Lobbyist> lobby;
    for (int i = 0; i < players; ++i) {
        clients.push_back(player(playersNs, i % 3, std::string("p").append(std::to_string(i))));
        ASSERT_TRUE(clients.back()->client.connect());
        all.push_back(clients.back().get());
    }
    ASSERT_TRUE(pumpAll(all, [&] {
        return std::all_of(all.begin(), all.end(),
                           [](auto* c) { return c->client.state() == nexo::ClientState::ConnectedToMaster; });
    }));
    for (int i = 0; i < players; ++i)
        lobby.push_back(Lobbyist{*clients[i], 30 + i % 2});
    const auto step = [&] {
        for (auto& l : lobby)
            l.step();
        return false;
    };
    for (int i = 0; i < players; ++i) {
        lobby[i].start();
        pumpAll(all, step, 5ms);
        if (i == players / 2 - 1)
            redis->kill();
    }
    pumpAll(all, step, 1s);
    redis->start();
    ASSERT_TRUE(redis->ok());
    expectEveryoneSeated(all, lobby, *redis, ids, [&] { return logs(); });
}

// A, in the middle of a duel, is cut off for 8 s, longer than its seat's time-to-live (3 s) after
// the node notices the dead link (2 s): B is told that A left, first as inactive and then for good
// (the game's walkover), and A's rejoin once the network is back is refused.
TEST_F(ClusterFaultTest, AClientCutOffLongerThanItsTimeToLiveLeavesForGoodAndItsRejoinIsRefused) {
    auto a = player(playersNs, 0, "a"), b = player(opponentNs, 1, "b");
    ASSERT_TRUE(a->connectNow() && b->connectNow());
    ASSERT_TRUE(joinOrCreate(*a, 5, duelOptions(5, 3000)));
    ASSERT_TRUE(joinOrCreate(*b, 5, duelOptions(5, 3000)));
    ASSERT_EQ(a->room().name, b->room().name);
    ASSERT_TRUE(pumpAll({a.get(), b.get()}, [&] { return a->room().members.size() == 2; }));

    ASSERT_TRUE(net->cut(playersNs));
    const auto cutAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpAll({a.get(), b.get()}, [&] {
        const auto* left = b->last("playerLeft");
        return left && !left->flag;
    })) << "B was never told that A left for good";
    std::vector<bool> inactive;
    for (const auto& e : b->events)
        if (e.kind == "playerLeft")
            inactive.push_back(e.flag);
    EXPECT_EQ(inactive, (std::vector<bool>{true, false})) << "inactive first, then gone";
    // The partition lasts its 8 s (longer if B's notice took longer on a loaded machine).
    ASSERT_TRUE(pumpAll({a.get(), b.get()}, [&] { return std::chrono::steady_clock::now() - cutAt >= 8s; }));
    ASSERT_TRUE(net->heal(playersNs));
    ASSERT_TRUE(a->pumpUntil([&] { return a->client.state() == nexo::ClientState::Disconnected; }))
        << "A never noticed the dead link";

    // A comes back through another node; the room still lives on n0 (B is in it), so A is sent
    // there, and its seat is gone: rejoinRefused.
    a->client.setSettings(nexo::ClientSettings{nodes[2]->url()});
    ASSERT_TRUE(a->client.reconnectAndRejoin());
    ASSERT_TRUE(a->pumpUntil([&] { return a->count("rejoinFailed") > 0 || a->client.inRoom(); }));
    ASSERT_EQ(a->count("rejoinFailed"), 1u);
    EXPECT_EQ(a->last("rejoinFailed")->code, nexo::ErrorCode::RejoinRefused);
    EXPECT_EQ(a->client.state(), nexo::ClientState::ConnectedToMaster)
        << "a refused rejoin keeps the connection";
    EXPECT_TRUE(b->client.inRoom());
    EXPECT_EQ(b->room().members.size(), 1u);
}

// Redis frozen (SIGSTOP) for 15 s (ZV_FREEZE_SECONDS) while a duel on n0 goes on and players on
// every node keep asking for a match: every question is answered while Redis is frozen (unavailable,
// at once, not after a wait for Redis), every write of the duel reaches the opponent in order, each
// node's /healthz says matchmaking is unavailable, and once Redis answers again players meet. Prints
// the answers' times and how long matchmaking took to come back.
TEST_F(ClusterFaultTest, RedisFrozenForFifteenSecondsAnswersEveryMatchmakingRequestAndTheDuelGoesOn) {
    const char* env = std::getenv("ZV_FREEZE_SECONDS");
    const auto freeze = std::chrono::seconds(env ? std::atoi(env) : 15);
    auto a = player(playersNs, 0, "a"), b = player(opponentNs, 0, "b");
    ASSERT_TRUE(a->connectNow() && b->connectNow());
    ASSERT_TRUE(joinOrCreate(*a, 5, duelOptions(5)));
    ASSERT_TRUE(joinOrCreate(*b, 5, duelOptions(5)));
    ASSERT_EQ(a->room().name, b->room().name);
    std::vector<std::unique_ptr<TestClient>> askers;
    std::vector<TestClient*> all{a.get(), b.get()};
    for (int i = 0; i < 6; ++i) {
        askers.push_back(player(playersNs, i % 3, "asker" + std::to_string(i)));
        ASSERT_TRUE(askers.back()->connectNow());
        all.push_back(askers.back().get());
    }
    ASSERT_TRUE(pumpAll(all, [&] { return a->room().members.size() == 2; }));

    using Clock = std::chrono::steady_clock;
    struct Asking {
        std::size_t seen = 0;
        std::optional<Clock::time_point> askedAt;
        Clock::time_point nextAsk{};
        int answered = 0;
        int unavailable = 0;
    };
    std::vector<Asking> asking(askers.size());
    std::vector<double> answerMs;
    int written = 0;
    auto nextWrite = Clock::now();
    // Each asker asks again 100 ms after its answer, for a fee nobody plays; A writes every 50 ms.
    const auto step = [&] {
        const auto now = Clock::now();
        for (std::size_t i = 0; i < askers.size(); ++i) {
            auto& c = *askers[i];
            auto& q = asking[i];
            for (; q.seen < c.events.size(); ++q.seen)
                if (c.events[q.seen].kind == "joinFailed" && q.askedAt) {
                    answerMs.push_back(std::chrono::duration<double, std::milli>(now - *q.askedAt).count());
                    ++q.answered;
                    q.unavailable += c.events[q.seen].code == nexo::ErrorCode::Unavailable;
                    q.askedAt.reset();
                    q.nextAsk = now + 100ms;
                }
            if (!q.askedAt && now >= q.nextAsk) {
                c.client.joinRandom({{"WinCoins", 77}}, 2);
                q.askedAt = now;
            }
        }
        if (now >= nextWrite) {
            a->client.setRoomProperties({{"Turn", ++written}});
            nextWrite = now + 50ms;
        }
        return false;
    };
    redis->pause();
    const auto frozenAt = Clock::now();
    pumpAll(all, step, std::chrono::duration_cast<std::chrono::milliseconds>(freeze));
    // Each node's HTTP port is on the loopback of its own namespace.
    const auto healthOf = [&](std::size_t i) {
        std::string h;
        inNamespace(nodeNs[i], [&] { h = httpGet(nodes[i]->httpPort(), "/healthz"); });
        return h;
    };
    std::vector<std::string> health;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        health.push_back(healthOf(i));
    const int outstandingAtResume = static_cast<int>(
        std::count_if(asking.begin(), asking.end(), [](const Asking& q) { return q.askedAt.has_value(); }));
    const auto answeredFrozen = answerMs.size();
    redis->resume();
    const auto resumedAt = Clock::now();
    EXPECT_GE(resumedAt - frozenAt, freeze);

    for (std::size_t i = 0; i < askers.size(); ++i) {
        EXPECT_GE(asking[i].unavailable, 10)
            << "asker " << i << " was answered " << asking[i].answered << " times in the freeze";
    }
    EXPECT_LE(outstandingAtResume, static_cast<int>(askers.size()));
    for (const auto& h : health)
        EXPECT_NE(h.find("503 Service Unavailable"), std::string::npos) << h;
    // Every write reached B once, in order.
    ASSERT_TRUE(pumpAll(all, [&] {
        int last = 0;
        for (const auto& e : b->events)
            if (e.kind == "room" && !e.props.empty() && e.props[0].first == "Turn")
                last = intOf(e.props[0].second);
        return last == written;
    }));
    std::vector<int> turns;
    for (const auto& e : b->events)
        if (e.kind == "room" && !e.props.empty() && e.props[0].first == "Turn")
            turns.push_back(intOf(e.props[0].second));
    ASSERT_EQ(static_cast<int>(turns.size()), written);
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(turns[static_cast<std::size_t>(i)], i + 1);

    // Back: two players on two nodes meet.
    auto p = player(playersNs, 1, "p"), q = player(opponentNs, 2, "q");
    ASSERT_TRUE(p->connectNow() && q->connectNow());
    std::vector<Lobbyist> lobby{Lobbyist{*p, 6}, Lobbyist{*q, 6}};
    lobby[0].start();
    lobby[1].start();
    ASSERT_TRUE(pumpAll({p.get(), q.get()}, [&] {
        for (auto& l : lobby)
            l.step();
        return p->client.inRoom() && q->client.inRoom() && p->room().name == q->room().name;
    })) << logs();
    const double backMs = std::chrono::duration<double, std::milli>(Clock::now() - resumedAt).count();
    std::sort(answerMs.begin(), answerMs.end());
    if (!answerMs.empty())
        std::printf("frozen %lld s: %zu answers while frozen, median %.1f ms, p99 %.1f ms, max %.1f ms; "
                    "%d writes; a duel met %.0f ms after Redis answered again\n",
                    static_cast<long long>(freeze.count()), answeredFrozen, answerMs[answerMs.size() / 2],
                    answerMs[answerMs.size() * 99 / 100], answerMs.back(), written, backMs);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return healthOf(i).find("200 OK") != std::string::npos; }))
            << healthOf(i);
}

} // namespace
} // namespace nexotest
