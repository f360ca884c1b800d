// nexo-bench: load for a running nexo-server.
//
//   nexo-bench --server URL --rooms N --rate R --seconds S [--json]
//       N two-member rooms; each member writes a small player property R times a second (open
//       loop, first writes spread over one period). Prints the write->notification latency seen by
//       the other member (median, p99, max in ms), notifications per second and errors.
//   --idle N       hold N connected, idle sessions for S seconds (server memory per connection)
//   --rejoin N     N rooms; one member of each drops its connection, the other writes 5 times,
//                  the first reconnects and rejoins: time from transport back to all missed writes
//   --server-pid P read the server's CPU time and memory from /proc (CPU per notification)
//
// Both members of a room live in this process, so send and receive times come from one clock.
// Index: options | shared state | one bench client | modes | report | main.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "nexo/client/Transport.h"
#include "nexo/protocol/Codec.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---- options --------------------------------------------------------------------------------
struct Options {
    std::string server = "ws://127.0.0.1:9350/";
    int rooms = 100;
    double rate = 10;
    double seconds = 10;
    double warmup = 1;
    int threads = 4;
    int idle = 0;
    int rejoin = 0;
    int serverPid = 0;
    bool json = false;
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- server process figures -----------------------------------------------------------------
double processCpuSeconds(int pid) {
    if (pid <= 0)
        return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoll(f);
        if (i == 15)
            stime = std::stoll(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double processRssMiB(int pid) {
    if (pid <= 0)
        return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// ---- shared state ---------------------------------------------------------------------------
struct Stats {
    std::mutex mutex;
    std::vector<float> latencyUs;                // peer latency of writes sent inside the window
    std::atomic<std::uint64_t> notifications{0}; // all notifications received inside the window
    std::atomic<std::uint64_t> writes{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<bool> measuring{false};
};

constexpr int ring = 4096;

// ---- one bench client -----------------------------------------------------------------------
struct BenchClient {
    int index = 0;
    int peerIndex = -1;
    std::unique_ptr<nexo::Transport> transport;
    std::atomic<bool> connected{false};
    std::atomic<bool> joined{false};
    std::atomic<bool> roomFull{false};
    std::atomic<bool> closed{false};
    std::atomic<std::int32_t> actor{0};
    std::atomic<std::int32_t> peerActor{0};
    std::int32_t seq = 0;
    std::int64_t nextSendNs = 0;
    std::unique_ptr<std::atomic<std::int64_t>[]> sentNs { new std::atomic<std::int64_t>[ ring ] };
    // rejoin mode
    std::mutex mutex;
    nexo::JoinedEvent lastJoined;
    std::vector<std::int32_t> replayed;
    std::int64_t reconnectNs = 0; // rejoin mode: when the new connection was asked for
    std::int64_t openedNs = 0;    // when its WebSocket handshake completed (the transport is back)
    std::atomic<bool> expectClose{false};
    std::int64_t caughtUpNs = 0;
    std::atomic<int> missedLeft{-1};
    std::atomic<int> peerLeft{0};
};

class Bench {
  public:
    explicit Bench(const Options& o) : m_o(o), m_pool(nexo::makeTransportPool(o.threads)) {}

    void open(int count) {
        m_clients.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<BenchClient>();
            c->index = i;
            m_clients.push_back(std::move(c));
        }
        for (auto& c : m_clients)
            connect(*c, {});
    }

    void connect(BenchClient& c, const std::string& extra) {
        nexo::TransportCallbacks cb;
        BenchClient* self = &c;
        cb.onOpen = [this, self] { self->openedNs = nowNs(); };
        cb.onFrame = [this, self](std::string&& frame) { onFrame(*self, frame); };
        cb.onClosed = [this, self](const std::string& reason) {
            if (!self->closed.exchange(true) && !m_stopping && !self->expectClose) {
                m_stats.errors++;
                if (m_reportedCloses++ < 5)
                    std::cerr << "nexo-bench: client " << self->index << " closed: " << reason << "\n";
            }
        };
        nexo::TransportOptions options;
        options.idleTimeoutMs = 30000;
        std::string first;
        const std::string name = "b" + std::to_string(c.index);
        nexo::encodeRequest(nexo::ConnectRequest{"bench", name, name, nexo::AuthType::Guest, {}}, first);
        first += extra;
        c.closed = false;
        c.expectClose = false;
        c.reconnectNs = nowNs();
        c.transport = m_pool->make(std::move(cb), options);
        c.transport->open(m_o.server, std::move(first));
    }

    void send(BenchClient& c, const nexo::Request& r) {
        std::string frame;
        nexo::encodeRequest(r, frame);
        c.transport->send(std::move(frame));
    }

    bool waitAll(const std::function<bool(const BenchClient&)>& done, std::chrono::seconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            bool all = true;
            for (auto& c : m_clients)
                all = all && done(*c);
            if (all)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Pairs clients 2k and 2k+1 in room k: the first creates it with {"bench": k}, the second
    // joins it by that property.
    bool formRooms(int rooms, std::int32_t playerTtlMs) {
        open(2 * rooms);
        if (!waitAll([](const BenchClient& c) { return c.connected.load(); }, 120s))
            return fail("not all clients connected");
        for (int k = 0; k < rooms; ++k) {
            nexo::CreateRoomRequest create;
            create.requestId = 1;
            create.options.maxPlayers = 2;
            create.options.properties = {{"bench", k}};
            create.options.lobbyProperties = {"bench"};
            create.options.playerTtlMs = playerTtlMs;
            create.options.alwaysNew = true;
            m_clients[2 * k]->peerIndex = 2 * k + 1;
            m_clients[2 * k + 1]->peerIndex = 2 * k;
            send(*m_clients[2 * k], create);
        }
        if (!waitAll([](const BenchClient& c) { return c.index % 2 == 1 || c.joined.load(); }, 120s))
            return fail("not all rooms created");
        for (int k = 0; k < rooms; ++k)
            send(*m_clients[2 * k + 1], nexo::JoinRandomRequest{2, {{"bench", k}}, 2});
        if (!waitAll([](const BenchClient& c) { return c.roomFull.load(); }, 120s))
            return fail("not all rooms filled");
        for (auto& c : m_clients)
            c->peerActor = m_clients[c->peerIndex]->actor.load();
        return true;
    }

    bool fail(const std::string& why) {
        std::cerr << "nexo-bench: " << why << "\n";
        return false;
    }

    // ---- frames (I/O threads) ----
    void onFrame(BenchClient& c, const std::string& frame) {
        auto events = nexo::decodeEvents(frame);
        if (!events.ok()) {
            m_stats.errors++;
            return;
        }
        const std::int64_t now = nowNs();
        for (auto& e : events.value()) {
            if (std::holds_alternative<nexo::ConnectedEvent>(e))
                c.connected = true;
            else if (auto* j = std::get_if<nexo::JoinedEvent>(&e))
                onJoined(c, *j, now);
            else if (std::holds_alternative<nexo::PlayerEnteredEvent>(e))
                c.roomFull = true;
            else if (auto* l = std::get_if<nexo::PlayerLeftEvent>(&e))
                c.peerLeft += l->becameInactive ? 1 : 0;
            else if (auto* p = std::get_if<nexo::PlayerPropertiesEvent>(&e))
                onProps(c, *p, now);
            else if (std::holds_alternative<nexo::ErrorEvent>(e)) {
                m_stats.errors++;
                if (m_reportedErrors++ < 5)
                    std::cerr << "nexo-bench: error: " << std::get<nexo::ErrorEvent>(e).message << "\n";
            }
        }
    }

    void onJoined(BenchClient& c, const nexo::JoinedEvent& j, std::int64_t now) {
        c.actor = j.actor;
        if (j.members.size() == 2)
            c.roomFull = true;
        std::lock_guard lock(c.mutex);
        c.lastJoined = j;
        if (j.isRejoin) {
            c.missedLeft = j.missed;
            if (j.missed == 0)
                c.caughtUpNs = now;
        }
        c.joined = true;
    }

    void onProps(BenchClient& c, const nexo::PlayerPropertiesEvent& p, std::int64_t now) {
        if (c.missedLeft > 0) {
            std::lock_guard lock(c.mutex);
            c.replayed.push_back(std::get<std::int32_t>(p.properties[0].second));
            if (--c.missedLeft == 0)
                c.caughtUpNs = now;
            return;
        }
        if (!m_stats.measuring)
            return;
        m_stats.notifications++;
        if (p.actor != c.peerActor || p.properties.empty())
            return;
        const auto* seq = std::get_if<std::int32_t>(&p.properties[0].second);
        if (!seq)
            return;
        const std::int64_t sent = m_clients[c.peerIndex]->sentNs[*seq % ring].load(std::memory_order_relaxed);
        if (sent <= 0)
            return; // sent before the window
        std::lock_guard lock(m_stats.mutex);
        m_stats.latencyUs.push_back(static_cast<float>((now - sent) / 1000.0));
    }

    // ---- modes ----
    int runLoad() {
        if (!formRooms(m_o.rooms, 5000))
            return 1;
        const std::int64_t period = static_cast<std::int64_t>(1e9 / m_o.rate);
        const std::int64_t start = nowNs();
        for (auto& c : m_clients)
            c->nextSendNs = start + period * c->index / static_cast<std::int64_t>(m_clients.size());
        const std::int64_t windowStart = start + static_cast<std::int64_t>(m_o.warmup * 1e9);
        const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(m_o.seconds * 1e9);
        double cpuStart = -1;
        std::uint64_t outstanding = 0;
        // One scheduler thread: sends every write whose time has come.
        for (std::int64_t now = nowNs(); now < windowEnd; now = nowNs()) {
            if (!m_stats.measuring && now >= windowStart) {
                m_stats.measuring = true;
                cpuStart = processCpuSeconds(m_o.serverPid);
            }
            for (auto& c : m_clients) {
                if (c->nextSendNs > now)
                    continue;
                c->nextSendNs += period;
                const std::int32_t seq = ++c->seq;
                const bool inWindow = now >= windowStart;
                c->sentNs[seq % ring].store(inWindow ? nowNs() : 0, std::memory_order_relaxed);
                if (inWindow)
                    m_stats.writes++;
                send(*c, nexo::SetPlayerPropertiesRequest{c->actor.load(), {{"v", seq}}});
                (void)outstanding;
            }
            std::this_thread::sleep_for(200us);
        }
        const double cpuEnd = processCpuSeconds(m_o.serverPid);
        // Let the last writes arrive, then stop counting.
        std::this_thread::sleep_for(1s);
        m_stats.measuring = false;
        report(cpuStart >= 0 && cpuEnd >= 0 ? cpuEnd - cpuStart : -1);
        return 0;
    }

    int runIdle() {
        const double rssBefore = processRssMiB(m_o.serverPid);
        open(m_o.idle);
        if (!waitAll([](const BenchClient& c) { return c.connected.load(); }, 300s))
            return fail("not all connected"), 1;
        std::this_thread::sleep_for(std::chrono::duration<double>(m_o.seconds));
        const double rssAfter = processRssMiB(m_o.serverPid);
        nlohmann::json j{{"mode", "idle"},
                         {"connections", m_o.idle},
                         {"serverRssBeforeMiB", rssBefore},
                         {"serverRssAfterMiB", rssAfter},
                         {"errors", m_stats.errors.load()}};
        if (rssBefore >= 0)
            j["kibPerConnection"] = (rssAfter - rssBefore) * 1024.0 / m_o.idle;
        print(j);
        return 0;
    }

    int runRejoin() {
        if (!formRooms(m_o.rejoin, 5000))
            return 1;
        // The odd member of each room drops its connection without a leave.
        for (int k = 0; k < m_o.rejoin; ++k) {
            m_clients[2 * k + 1]->expectClose = true;
            m_clients[2 * k + 1]->transport->abort();
        }
        for (int k = 0; k < m_o.rejoin; ++k) {
            BenchClient& a = *m_clients[2 * k];
            const auto end = Clock::now() + 30s;
            while (a.peerLeft == 0 && Clock::now() < end)
                std::this_thread::sleep_for(1ms);
            for (int i = 1; i <= 5; ++i)
                send(a, nexo::SetPlayerPropertiesRequest{a.actor.load(), {{"v", 1000 + i}}});
        }
        std::this_thread::sleep_for(200ms); // the writes reach the server before the rejoins
        for (int k = 0; k < m_o.rejoin; ++k) {
            BenchClient& b = *m_clients[2 * k + 1];
            nexo::JoinedEvent last;
            {
                std::lock_guard lock(b.mutex);
                last = b.lastJoined;
                b.replayed.clear();
                b.caughtUpNs = 0;
            }
            b.joined = false;
            b.missedLeft = -1;
            std::string rejoin;
            nexo::encodeRequest(nexo::RejoinRequest{3, last.room, last.actor, last.secret}, rejoin);
            connect(b, rejoin);
        }
        waitAll([](const BenchClient& c) { return c.index % 2 == 0 || c.caughtUpNs != 0; }, 60s);
        std::vector<double> ms, fromReconnect;
        int complete = 0;
        for (int k = 0; k < m_o.rejoin; ++k) {
            BenchClient& b = *m_clients[2 * k + 1];
            std::lock_guard lock(b.mutex);
            const bool inOrder = b.replayed == std::vector<std::int32_t>{1001, 1002, 1003, 1004, 1005};
            const bool sameActor = b.lastJoined.isRejoin && b.lastJoined.actor == b.actor;
            if (inOrder && sameActor && b.caughtUpNs) {
                ++complete;
                ms.push_back((b.caughtUpNs - b.openedNs) / 1e6);
                fromReconnect.push_back((b.caughtUpNs - b.reconnectNs) / 1e6);
            }
        }
        auto summary = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            auto at = [&](double q) {
                return v.empty() ? -1.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
            };
            return nlohmann::json{
                {"median", at(0.5)}, {"p99", at(0.99)}, {"max", v.empty() ? -1.0 : v.back()}};
        };
        // rejoinMs: from the transport being back (handshake done) to the last missed write;
        // fromReconnectMs: from asking for the new connection, TCP connect and handshake included.
        print({{"mode", "rejoin"},
               {"rooms", m_o.rejoin},
               {"completeInOrder", complete},
               {"rejoinMs", summary(ms)},
               {"fromReconnectMs", summary(fromReconnect)},
               {"errors", m_stats.errors.load()}});
        return complete == m_o.rejoin ? 0 : 1;
    }

    void stop() {
        m_stopping = true;
        for (auto& c : m_clients)
            if (c->transport)
                c->transport->close();
        std::this_thread::sleep_for(300ms);
        m_clients.clear();
        m_pool.reset();
    }

  private:
    // ---- report ----
    void report(double serverCpu) {
        std::vector<float> lat;
        {
            std::lock_guard lock(m_stats.mutex);
            lat = m_stats.latencyUs;
        }
        std::sort(lat.begin(), lat.end());
        auto at = [&](double q) {
            return lat.empty()
                       ? -1.0
                       : lat[std::min(lat.size() - 1, static_cast<std::size_t>(q * lat.size()))] / 1000.0;
        };
        const double writes = static_cast<double>(m_stats.writes.load());
        const double notifications = static_cast<double>(m_stats.notifications.load());
        nlohmann::json j{{"mode", "load"},
                         {"rooms", m_o.rooms},
                         {"clients", 2 * m_o.rooms},
                         {"rate", m_o.rate},
                         {"seconds", m_o.seconds},
                         {"writes", writes},
                         {"writesPerSecond", writes / m_o.seconds},
                         {"notifications", notifications},
                         {"notificationsPerSecond", notifications / m_o.seconds},
                         {"peerNotifications", lat.size()},
                         {"latencyMs",
                          {{"median", at(0.5)},
                           {"p99", at(0.99)},
                           {"p999", at(0.999)},
                           {"max", lat.empty() ? -1.0 : lat.back() / 1000.0}}},
                         {"errors", m_stats.errors.load()}};
        if (serverCpu >= 0) {
            j["serverCpuSeconds"] = serverCpu;
            j["serverCpuPercent"] = 100.0 * serverCpu / m_o.seconds;
            j["serverCpuUsPerNotification"] = notifications > 0 ? serverCpu * 1e6 / notifications : -1.0;
            j["serverRssMiB"] = processRssMiB(m_o.serverPid);
        }
        print(j);
    }

    void print(const nlohmann::json& j) {
        if (m_o.json) {
            std::cout << j.dump() << std::endl;
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it->is_object()) {
                std::cout << it.key() << ":";
                for (auto in = it->begin(); in != it->end(); ++in)
                    std::cout << " " << in.key() << "=" << in->dump();
                std::cout << "\n";
            } else {
                std::cout << it.key() << ": " << it->dump() << "\n";
            }
        }
    }

    Options m_o;
    std::unique_ptr<nexo::TransportPool> m_pool;
    std::vector<std::unique_ptr<BenchClient>> m_clients;
    Stats m_stats;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_reportedCloses{0};
    std::atomic<int> m_reportedErrors{0};
};

} // namespace

// ---- main -----------------------------------------------------------------------------------
int main(int argc, char** argv) {
    Options o;
    CLI::App app{"nexo-bench: load generator for nexo-server"};
    app.add_option("--server", o.server, "service URL, ws://host:port/");
    app.add_option("--rooms", o.rooms, "two-member rooms");
    app.add_option("--rate", o.rate, "writes per second per member");
    app.add_option("--seconds", o.seconds, "measured seconds");
    app.add_option("--warmup", o.warmup, "seconds of load before measuring");
    app.add_option("--threads", o.threads, "client I/O threads");
    app.add_option("--idle", o.idle, "hold this many idle connections instead");
    app.add_option("--rejoin", o.rejoin, "measure drop-and-rejoin in this many rooms instead");
    app.add_option("--server-pid", o.serverPid, "server process id, for its CPU time and memory");
    app.add_flag("--json", o.json, "print one JSON object");
    CLI11_PARSE(app, argc, argv);
    Bench bench(o);
    int rc;
    if (o.idle > 0)
        rc = bench.runIdle();
    else if (o.rejoin > 0)
        rc = bench.runRejoin();
    else
        rc = bench.runLoad();
    bench.stop();
    return rc;
}
