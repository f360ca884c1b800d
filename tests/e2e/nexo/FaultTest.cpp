// Faults of a real network between a client and the room service, in network namespaces that the
// test makes and removes (NetnsSupport.h): the service in one (10.77.x.1), the client in another
// (10.77.x.2). nftables in the client's namespace cuts the link (a partition) or drops a share of
// its packets both ways. Needs root, ip and nft; skipped with the reason otherwise.
// ZV_LOSS_SECONDS sets how long the loss lasts (10 s by default; scripts/faults runs it longer).
#include "NetnsSupport.h"

namespace nexotest {
namespace {

class FaultTest : public ::testing::Test {
  public:
    void SetUp() override {
        if (const auto why = TestNetwork::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        net = std::make_unique<TestNetwork>();
        server = net->addHost("s", 1);
        client = net->addHost("c", 2);
        if (!net->ok())
            GTEST_SKIP() << "cannot build the test network (" << net->failedStep() << ")";
        serverIp = net->ip(1);
        // The link is up when the client reaches the service's address.
        ASSERT_TRUE(net->reaches(client, serverIp)) << "the test network does not carry packets";
    }

    // Drops every packet between the client and the service, or `percent` of them, both ways.
    void cut(int percent = 100) { ASSERT_TRUE(net->cut(client, percent)); }
    // Packets the rules dropped so far.
    long dropped() { return net->dropped(client); }
    void heal() { ASSERT_TRUE(net->heal(client)); }

    std::unique_ptr<TestNetwork> net;
    std::string server, client, serverIp;
};

// B writes `count` numbered values while A, in the client's namespace, lives through whatever the
// network does; A rejoins whenever its connection is lost. A must see every value once, in order.
struct Follower {
    TestClient& a;
    int rejoins = 0;
    void keepUp(const std::string& ns) {
        if (a.client.state() != nexo::ClientState::Disconnected)
            return;
        inNamespace(ns, [&] { a.client.reconnectAndRejoin(); });
        ++rejoins;
    }
};

std::vector<int> valuesSeen(const TestClient& c) {
    std::vector<int> seen;
    for (const auto& e : c.events)
        if (e.kind == "room")
            for (const auto& [k, v] : e.props)
                if (k == "n")
                    seen.push_back(std::get<std::int32_t>(v));
    return seen;
}

// Returns how often A had to rejoin.
void duelThroughTheNetwork(FaultTest& t, const std::string& serverNs, const std::string& clientNs,
                           const std::function<void(int written)>& weather, int count,
                           std::chrono::milliseconds gap, int& rejoins) {
    ServerProcess node("[limits]\nidle_timeout_ms = 2000\n", 0, serverNs, t.serverIp);
    ASSERT_TRUE(node.ok()) << node.log();
    std::unique_ptr<TestClient> a, b;
    nexo::ClientSettings settings{node.url()};
    settings.idleTimeoutMs = 2000; // the client notices a dead link as quickly as the server
    settings.connectTimeoutMs = 2000;
    inNamespace(clientNs, [&] {
        a = std::make_unique<TestClient>(settings, "a");
        a->client.connect();
    });
    inNamespace(serverNs, [&] {
        b = std::make_unique<TestClient>(settings, "b");
        b->client.connect();
    });
    ASSERT_TRUE(pumpAll({a.get(), b.get()}, [&] {
        return a->client.state() == nexo::ClientState::ConnectedToMaster &&
               b->client.state() == nexo::ClientState::ConnectedToMaster;
    }));
    ASSERT_TRUE(joinOrCreate(*a, 1, duelOptions(1, 30000)));
    ASSERT_TRUE(joinOrCreate(*b, 1, duelOptions(1, 30000)));
    Follower follow{*a};
    auto next = std::chrono::steady_clock::now();
    for (int n = 1; n <= count; ++n) {
        weather(n);
        ASSERT_TRUE(b->client.setRoomProperties({{"n", n}}));
        next += gap;
        while (std::chrono::steady_clock::now() < next) {
            a->client.poll();
            b->client.poll();
            follow.keepUp(clientNs);
            std::this_thread::sleep_for(2ms);
        }
    }
    weather(count + 1);
    ASSERT_TRUE(pumpAll({a.get(), b.get()},
                        [&] {
                            follow.keepUp(clientNs);
                            auto seen = valuesSeen(*a);
                            return !seen.empty() && seen.back() == count && a->client.inRoom();
                        }))
        << "A saw " << valuesSeen(*a).size() << " of " << count << " values";
    const auto seen = valuesSeen(*a);
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(seen, expected) << "lost, repeated or out of order (" << follow.rejoins << " rejoins)";
    rejoins = follow.rejoins;
}

TEST_F(FaultTest, AClientPartitionedForThreeSecondsRejoinsAndMissesNothing) {
    bool cutDone = false, healed = false;
    int rejoins = 0;
    std::chrono::steady_clock::time_point cutAt;
    duelThroughTheNetwork(
        *this, server, client,
        [&](int n) {
            if (n == 5 && !cutDone) {
                cut();
                cutDone = true;
                cutAt = std::chrono::steady_clock::now();
            }
            if (cutDone && !healed && std::chrono::steady_clock::now() - cutAt >= 3s) {
                heal();
                healed = true;
            }
        },
        60, 100ms, rejoins);
    EXPECT_GE(rejoins, 1) << "the partition never broke the connection";
}

// How long the lossy duel lasts: 10 s in the test command, longer by hand (scripts/faults loss).
int lossSeconds() {
    const char* text = std::getenv("ZV_LOSS_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 10;
}

TEST_F(FaultTest, FivePercentLossBothWaysLosesNoNotification) {
    const int count = lossSeconds() * 20; // one value every 50 ms
    bool lossy = false, healed = false;
    long lost = 0;
    int rejoins = 0;
    duelThroughTheNetwork(
        *this, server, client,
        [&](int n) {
            if (n == 2 && !lossy) {
                cut(5);
                lossy = true;
            }
            if (n > count && !healed) {
                lost = dropped();
                heal();
                healed = true;
            }
        },
        count, 50ms, rejoins);
    EXPECT_GT(lost, 0) << "no packet was dropped: the loss did not apply";
    std::cout << "values " << count << ", packets dropped " << lost << ", rejoins " << rejoins << "\n";
}

// A run killed mid-test leaves its namespaces behind. A later run whose id ends the same way must
// still build its network over them, not skip every fault test.
TEST(TestNetworkLeftovers, ANetworkIsBuiltOverTheNamespacesOfAKilledRun) {
    if (const auto why = TestNetwork::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(sh("ip netns add zfb" + TestNetwork::tag()), 0);
    ASSERT_EQ(sh("ip netns add zfs" + TestNetwork::tag()), 0);
    TestNetwork net;
    net.addHost("s", 1);
    const std::string client = net.addHost("c", 2);
    ASSERT_TRUE(net.ok()) << "failed at: " << net.failedStep();
    EXPECT_TRUE(net.reaches(client, net.ip(1)));
}

} // namespace
} // namespace nexotest
