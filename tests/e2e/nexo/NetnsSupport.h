#pragma once
// A test network of network namespaces that the test makes and removes: one namespace holds a
// bridge, and every host (a namespace of its own) is linked to it by a veth pair with an address
// of one /24. nftables in a host's namespace cuts its link (a partition) or drops a share of its
// packets both ways. Names carry the test process's id, so tests running side by side never meet.
// Needs root, ip and nft; available() says why not.

#include <sched.h>

#include <cstring>

#include "NexoTestSupport.h"

namespace nexotest {

inline int sh(const std::string& command) {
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
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
        f();
    });
    t.join();
}

class TestNetwork {
  public:
    // Empty when this machine can make one; else the reason to skip.
    static std::string unavailable() {
        if (::geteuid() != 0)
            return "network namespaces need root";
        if (sh("command -v ip") != 0 || sh("command -v nft") != 0)
            return "ip (iproute2) and nft (nftables) are needed (scripts/deps installs them)";
        return {};
    }

    // What this process's namespaces are named by: the last digits of its id.
    static std::string tag() { return std::to_string(::getpid() % 100000); }

    TestNetwork()
        : m_tag(tag()), m_subnet(std::string("10.77.").append(std::to_string(::getpid() % 200 + 20))) {
        m_bridge = "zfb" + m_tag;
        // A namespace of this name is a leftover of an earlier run whose id ended the same way and
        // that was killed before it could clean up (tests running at once have other ids): it goes
        // first, or the network could not be made and the tests would be skipped.
        sh("ip netns del " + m_bridge);
        m_ok = run({"ip netns add " + m_bridge, "ip -n " + m_bridge + " link add br0 type bridge",
                    "ip -n " + m_bridge + " link set br0 up", "ip -n " + m_bridge + " link set lo up"});
    }
    ~TestNetwork() {
        for (auto it = m_hosts.rbegin(); it != m_hosts.rend(); ++it)
            sh("ip netns del " + it->ns);
        sh("ip netns del " + m_bridge);
    }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // A host with address <subnet>.<octet>; returns its namespace, empty when it could not be made.
    // `role` is one letter or two, for the names.
    std::string addHost(const std::string& role, int octet) {
        if (!m_ok)
            return {};
        const std::string ns = "zf" + role + m_tag;
        const std::string port = std::string("p").append(std::to_string(octet)); // the bridge's end
        const std::string dev = "v" + role + m_tag;
        m_hosts.push_back({ns, ip(octet)});
        sh("ip netns del " + ns); // a killed earlier run's, as above
        m_ok = run({
            "ip netns add " + ns,
            "ip -n " + ns + " link set lo up",
            "ip link add " + dev + " netns " + ns + " type veth peer name " + port + " netns " + m_bridge,
            "ip -n " + m_bridge + " link set " + port + " master br0 up",
            "ip -n " + ns + " addr add " + ip(octet) + "/24 dev " + dev,
            "ip -n " + ns + " link set " + dev + " up",
        });
        return m_ok ? ns : std::string();
    }
    std::string ip(int octet) const { return m_subnet + "." + std::to_string(octet); }
    bool ok() const { return m_ok; }
    const std::string& failedStep() const { return m_failed; }

    // True once `from` reaches `address` (the bridge learns its ports in a moment).
    bool reaches(const std::string& from, const std::string& address) {
        return waitUntil([&] { return sh("ip netns exec " + from + " ping -c1 -W1 " + address) == 0; }, 20s);
    }

    // Drops every packet that host `ns` sends or receives on its link, or `percent` of them.
    bool cut(const std::string& ns, int percent = 100) {
        const std::string match =
            percent >= 100 ? ""
                           : std::string("numgen random mod 100 < ").append(std::to_string(percent)) + " ";
        const std::string rules = ::testing::TempDir() + "/zvfault_" + ns + ".nft";
        std::ofstream(rules) << "table inet zvfault {\n"
                             << "  chain in { type filter hook input priority 0; iifname \"lo\" accept; "
                             << match << "counter drop; }\n"
                             << "  chain out { type filter hook output priority 0; oifname \"lo\" accept; "
                             << match << "counter drop; }\n}\n";
        return sh("ip netns exec " + ns + " nft -f " + rules) == 0;
    }
    bool heal(const std::string& ns) {
        return sh("ip netns exec " + ns + " nft delete table inet zvfault") == 0;
    }
    // Packets the rules of host `ns` dropped so far.
    long dropped(const std::string& ns) {
        const std::string cmd = "ip netns exec " + ns + " nft list table inet zvfault 2>/dev/null";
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

  private:
    struct Host {
        std::string ns;
        std::string address;
    };
    bool run(const std::vector<std::string>& steps) {
        for (const auto& step : steps)
            if (sh(step) != 0) {
                m_failed = step;
                return false;
            }
        return true;
    }
    std::string m_tag;
    std::string m_subnet;
    std::string m_bridge;
    std::vector<Host> m_hosts;
    bool m_ok = false;
    std::string m_failed;
};

} // namespace nexotest
