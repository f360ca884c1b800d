#pragma once
// Fixtures for tests of several nodes over one Redis: a redis-server child process (on loopback, or
// in a network namespace), redis-cli against it, a player that keeps at matchmaking through
// refusals and lost connections, and the tally of where the players sat down.

#include <optional>

#include "NexoTestSupport.h"
#include "tests/support/Loopback.h"

namespace nexotest {

inline bool haveProgram(const char* path) {
    return ::access(path, X_OK) == 0;
}

using zvtest::loopback::freePort;

// What a shell command prints, without its last line break.
inline std::string commandOutput(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// What redis-cli prints for one command against the test's Redis on loopback.
inline std::string redisCli(std::uint16_t port, const std::string& args) {
    return commandOutput("redis-cli -p " + std::to_string(port) + " " + args);
}

// redis-server without persistence on a port of its own; restart() brings it back empty on the
// same port, as a crash of an in-memory directory would. With `netns` it runs in that namespace
// and listens on `host`.
class RedisProcess {
  public:
    explicit RedisProcess(std::string netns = "", std::string host = "127.0.0.1")
        : m_netns(std::move(netns)), m_host(std::move(host)), m_port(m_netns.empty() ? freePort() : 6379) {
        start();
    }
    ~RedisProcess() { kill(); }
    void start() {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (!m_netns.empty()) {
                const int ns = ::open(("/run/netns/" + m_netns).c_str(), O_RDONLY);
                if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                    ::_exit(126);
            }
            const std::string port = std::to_string(m_port);
            const std::string dir = ::testing::TempDir();
            // Redis 7 without a password answers clients of other hosts only with protected mode
            // off; the test's namespace is the private network it asks for.
            ::execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", m_host.c_str(),
                     "--save", "", "--appendonly", "no", "--protected-mode", m_netns.empty() ? "yes" : "no",
                     "--dir", dir.c_str(), (char*)nullptr);
            ::_exit(127);
        }
        waitUntil([&] { return ok(); }, 20s);
    }
    // SIGKILL: gone at once with everything it held.
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // SIGSTOP and SIGCONT: Redis stops answering but forgets nothing, as over a network blip.
    void pause() { ::kill(m_pid, SIGSTOP); }
    void resume() { ::kill(m_pid, SIGCONT); }
    std::string cli(const std::string& args) const {
        const std::string prefix = m_netns.empty() ? "" : "ip netns exec " + m_netns + " ";
        return commandOutput(prefix + "redis-cli -h " + m_host + " -p " + std::to_string(m_port) + " " +
                             args);
    }
    bool ok() const { return cli("PING") == "PONG"; }
    std::uint16_t port() const { return m_port; }
    std::string url() const { return "redis://" + m_host + ":" + std::to_string(m_port); }
    // Rooms of one node in the directory.
    int roomsOf(const std::string& node) const {
        return std::atoi(cli("SCARD nexo:noderooms:" + node).c_str());
    }

  private:
    std::string m_netns;
    std::string m_host;
    std::uint16_t m_port;
    pid_t m_pid = -1;
};

inline std::string nodeConfig(const RedisProcess& redis, const std::string& node, int ttlMs = 1500) {
    return "[directory]\nurl = \"" + redis.url() + "\"\nnode = \"" + node +
           "\"\nttl_ms = " + std::to_string(ttlMs) + "\n";
}

// The lobby's way in as a player who keeps at it: join random, create when nothing matches, and
// after any other refusal (the directory away, a seat gone meanwhile) try again a little later. A
// lost connection (its node died, or the node a redirect named) is made again to the player's own
// node, and matchmaking starts over.
struct Lobbyist {
    TestClient& c;
    std::int32_t fee;
    std::size_t seen = 0;
    bool reconnecting = false;
    std::optional<std::chrono::steady_clock::time_point> retryAt = std::nullopt;
    void start() { c.client.joinRandom({{"WinCoins", fee}}, 2); }
    void later() { retryAt = std::chrono::steady_clock::now() + 100ms; }
    void step() {
        for (; seen < c.events.size(); ++seen) {
            const auto& e = c.events[seen];
            if (e.kind == "joinFailed" && e.code == nexo::ErrorCode::NoMatch)
                c.client.createRoom(duelOptions(fee));
            else if (e.kind == "joinFailed" || e.kind == "createFailed")
                later();
            else if (e.kind == "disconnected")
                reconnecting = true, later();
            else if (e.kind == "connected" && reconnecting)
                reconnecting = false, start();
        }
        if (retryAt && std::chrono::steady_clock::now() >= *retryAt) {
            retryAt.reset();
            if (c.client.state() == nexo::ClientState::Disconnected)
                c.client.connect();
            else if (!reconnecting)
                start();
        }
    }
};

// Where the players sat down: players per room, and per fee how many sit alone.
struct Seating {
    std::map<std::string, int> rooms;
    std::map<std::int32_t, int> alone;
    int out = 0; // in no room
    int full = 0;
    bool settled() const {
        return out == 0 &&
               std::all_of(alone.begin(), alone.end(), [](const auto& a) { return a.second <= 1; });
    }
};

inline std::int32_t roomFee(const TestClient& c) {
    auto* v = nexo::findValue(c.room().properties, "WinCoins");
    return v && std::holds_alternative<std::int32_t>(*v) ? std::get<std::int32_t>(*v) : -1;
}

inline Seating seating(const std::vector<TestClient*>& players) {
    Seating s;
    std::map<std::string, std::int32_t> fees;
    for (auto* c : players) {
        if (!c->client.inRoom()) {
            ++s.out;
            continue;
        }
        ++s.rooms[c->room().name];
        fees[c->room().name] = roomFee(*c);
    }
    for (const auto& [name, seated] : s.rooms) {
        s.alone[fees[name]] += seated == 1;
        s.full += seated == 2;
    }
    return s;
}

inline std::string describe(const Seating& s) {
    std::string text =
        std::to_string(s.full) + " full rooms, " + std::to_string(s.out) + " players in no room";
    for (const auto& [fee, alone] : s.alone)
        text += ", fee " + std::to_string(fee) + ": " + std::to_string(alone) + " alone";
    return text;
}

// Pumps the players (and their lobbies) until every one sits in a full room or, per fee, at most
// one waits alone; then checks that no room got a seat twice, that the directory counts each room's
// seats as its players hold them and keeps no other room, and that both members of a full room see
// each other.
inline void expectEveryoneSeated(std::vector<TestClient*> players, std::vector<Lobbyist>& lobby,
                                 const RedisProcess& redis, const std::vector<std::string>& nodeIds,
                                 const std::function<std::string()>& logs) {
    const bool ok = pumpAll(players, [&] {
        for (auto& l : lobby)
            l.step();
        return seating(players).settled();
    });
    const Seating s = seating(players);
    for (const auto& [name, seated] : s.rooms)
        EXPECT_LE(seated, 2) << name << " got a seat twice";
    EXPECT_TRUE(ok) << describe(s);
    if (!ok) {
        std::cerr << logs();
        return;
    }
    for (const auto& [name, seated] : s.rooms)
        EXPECT_TRUE(waitUntil(
            [&, name = name, seated = seated] {
                return redis.cli("HGET nexo:room:" + name + " seats") == std::to_string(seated);
            },
            10s))
            << name << " holds " << seated << ", the directory counts "
            << redis.cli("HGET nexo:room:" + name + " seats");
    int registered = 0;
    for (const auto& id : nodeIds)
        registered += redis.roomsOf(id);
    EXPECT_EQ(registered, static_cast<int>(s.rooms.size())) << "rooms in the directory that nobody sits in";
    for (auto* c : players)
        if (c->client.inRoom() && s.rooms.at(c->room().name) == 2) {
            EXPECT_TRUE(c->pumpUntil([&] { return c->room().members.size() == 2; }, 10s))
                << c->client.nickname() << " in " << c->room().name;
        }
}

} // namespace nexotest
