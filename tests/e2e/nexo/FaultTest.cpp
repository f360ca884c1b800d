// Faults of a real network between a client and the room service, in network namespaces that the
// test makes and removes: a bridge, a namespace for the service (Redis and nodes on 10.77.x.1) and
// one for the client (10.77.x.2), each linked to the bridge by a veth pair. nftables in the
// client's namespace cuts the link (a partition) or drops a share of its packets both ways.
// Needs root, ip and nft; skipped with the reason otherwise.
#include <cstring>

#include "NexoTestSupport.h"

namespace nexotest {
namespace {

int sh(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str());
}

// Runs f on a thread of its own in namespace `ns`: what it makes there (a client's I/O thread, a
// socket) stays in it.
template <typename F> void inNamespace(const std::string& ns, F f) {
    std::thread t([&] {
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            ADD_FAILURE() << "cannot enter " << ns;
            return;
        }
        ::close(fd);
        f();
    });
    t.join();
}

class FaultTest : public ::testing::Test {
  public:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
        if (sh("command -v ip") != 0 || sh("command -v nft") != 0)
            GTEST_SKIP() << "ip (iproute2) and nft (nftables) are needed (scripts/deps installs them)";
        const std::string tag = std::to_string(::getpid() % 100000);
        m_subnet = "10.77." + std::to_string(::getpid() % 200 + 20);
        bridge = "zfb" + tag, server = "zfs" + tag, client = "zfc" + tag;
        serverIp = m_subnet + ".1";
        const std::vector<std::string> setup = {
            "ip netns add " + bridge,
            "ip netns add " + server,
            "ip netns add " + client,
            "ip -n " + bridge + " link add br0 type bridge",
            "ip -n " + bridge + " link set br0 up",
            "ip -n " + bridge + " link set lo up",
            "ip -n " + server + " link set lo up",
            "ip -n " + client + " link set lo up",
            "ip link add zs" + tag + " netns " + server + " type veth peer name s0 netns " + bridge,
            "ip link add zc" + tag + " netns " + client + " type veth peer name c0 netns " + bridge,
            "ip -n " + bridge + " link set s0 master br0 up",
            "ip -n " + bridge + " link set c0 master br0 up",
            "ip -n " + server + " addr add " + serverIp + "/24 dev zs" + tag,
            "ip -n " + server + " link set zs" + tag + " up",
            "ip -n " + client + " addr add " + m_subnet + ".2/24 dev zc" + tag,
            "ip -n " + client + " link set zc" + tag + " up",
        };
        for (const auto& step : setup)
            if (sh(step) != 0)
                GTEST_SKIP() << "cannot build the test network (" << step << ")";
        // The link is up when the client reaches the service's address.
        ASSERT_TRUE(
            waitUntil([&] { return sh("ip netns exec " + client + " ping -c1 -W1 " + serverIp) == 0; }, 20s))
            << "the test network does not carry packets";
    }
    void TearDown() override {
        for (const auto& ns : {client, server, bridge})
            if (!ns.empty())
                sh("ip netns del " + ns);
    }

    // Drops every packet between the client and the service, or `percent` of them, both ways.
    void cut(int percent = 100) {
        const std::string match =
            percent >= 100 ? "" : "numgen random mod 100 < " + std::to_string(percent) + " ";
        const std::string rules = ::testing::TempDir() + "/zvfault_" + client + ".nft";
        std::ofstream(rules) << "table inet zvfault {\n"
                             << "  chain in { type filter hook input priority 0; ip saddr " << serverIp << " "
                             << match << "counter drop; }\n"
                             << "  chain out { type filter hook output priority 0; ip daddr " << serverIp
                             << " " << match << "counter drop; }\n}\n";
        ASSERT_EQ(sh("ip netns exec " + client + " nft -f " + rules), 0);
    }
    // Packets the rules dropped so far.
    long dropped() {
        const std::string cmd = "ip netns exec " + client + " nft list table inet zvfault 2>/dev/null";
        long total = 0;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p))
                if (const char* at = std::strstr(line, "packets "))
                    total += std::atol(at + 8);
            ::pclose(p);
        }
        return total;
    }
    void heal() { ASSERT_EQ(sh("ip netns exec " + client + " nft delete table inet zvfault"), 0); }

    std::string bridge, server, client, serverIp;
    std::string m_subnet;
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

TEST_F(FaultTest, FivePercentLossBothWaysLosesNoNotification) {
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
            if (n > 200 && !healed) {
                lost = dropped();
                heal();
                healed = true;
            }
        },
        200, 50ms, rejoins);
    EXPECT_GT(lost, 0) << "no packet was dropped: the loss did not apply";
}

} // namespace
} // namespace nexotest
