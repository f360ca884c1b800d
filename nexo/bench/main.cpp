// nexo-bench: load for a running nexo-server.
//
//   nexo-bench --server URL [--server URL ...] --rooms N --rate R --seconds S [--json]
//       N two-member rooms; each member writes a small player property R times a second (open
//       loop, first writes spread over one period, sent by --senders threads). One window counts
//       everything: the writes meant to leave inside it (asked), those that did (sent), their
//       notifications to the other member (delivered) and its latency, taken from the write's
//       intended time and from the moment it was handed to the socket. A run whose generator fell
//       behind says so (LoadSchedule.h).
//   --server       more than once: nodes sharing one directory. Room k (its matchmaking property
//                  {"bench": B + k}, B from --room-base) is created on node (B + k) mod n and
//                  joined from node (B + k + 1) mod n, as a load balancer in front of the nodes
//                  would spread the connections; the joiner follows the `redirect` to the room's
//                  node, as docs/nexo-protocol.md tells a client to (counted in the report).
//   --room-base B  the first room's property value: instances of nexo-bench sharing a directory
//                  each take their own range (B = instance * N), so no instance joins another's
//                  rooms and the rooms spread evenly over the nodes
//   --start-at T   the first write at Unix time T, so that the windows of several instances
//                  coincide (a run whose rooms were formed too late says so and starts at once)
//   --samples F    also write every delivered write of the window to F (CSV: intended time since
//                  the window began, latency from the intended time, from the send; ms; the
//                  window's start on CLOCK_MONOTONIC in a comment line)
//   --idle N       hold N connected, idle sessions for S seconds (server memory per connection);
//                  connected in batches (--connect-batch), spread round-robin over the servers
//                  and over the local addresses given with --source (one source address has
//                  about 28,000 ephemeral ports towards one server address), over
//                  --connect-seconds when given. Each client pings every 15 s at a random phase of
//                  its own, whatever its batch. Prints "holding N" on stderr once all are
//                  connected.
//   --rejoin N     N rooms; one member of each drops its connection, the other writes 5 times,
//                  the first reconnects and rejoins: time from transport back to all missed writes
//   --server-pid P read the server's CPU time and memory from /proc (CPU per notification)
//   --metrics H:P  the server's HTTP port (nexo-server --http): its own write->notification
//                  histogram over the window, to tell the server's part of the latency from the rest
//
// Both members of a room live in this process, so send and receive times come from one clock.
// Index: options | shared state | one bench client | modes | report | main.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "nexo/bench/LoadSchedule.h"
#include "nexo/bench/MetricsText.h"
#include "nexo/bench/ProcessFigures.h"
#include "nexo/client/Transport.h"
#include "nexo/protocol/Codec.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---- options --------------------------------------------------------------------------------
struct Options {
    std::vector<std::string> servers{"ws://127.0.0.1:9350/"};
    std::vector<std::string> sources; // local addresses to connect from, round-robin (empty: any)
    long long roomBase = 0;
    int connectBatch = 1000;
    double connectSeconds = 0; // idle mode: spread the batches over this long (0: one after another)
    double startAt = 0;        // load mode: wall-clock time (Unix seconds) for the first write; 0: at once
    int rooms = 100;
    double rate = 10;
    double seconds = 10;
    double warmup = 1;
    double drain = 2;
    int threads = 4;
    int senders = 0; // 0: one per 50,000 writes/s asked, at most `threads`
    std::string samples;
    std::string metrics; // host:port of the server's /metrics
    int idle = 0;
    int rejoin = 0;
    std::vector<int> serverPids;
    bool json = false;
    std::string rules;        // the rooms run this rule set of the server's (empty: no rules)
    std::int32_t stake = 100; // with rules: the rooms' "WinCoins" at creation (the duel's rules check it)
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- server process figures -----------------------------------------------------------------
// A figure of the server processes summed over the nodes; -1 when there are none or one of them
// has no such figure (a node gone).
template <typename Figure> double summed(const std::vector<int>& pids, Figure figure) {
    double sum = 0;
    for (int pid : pids) {
        const auto value = figure(pid);
        if (!value)
            return -1;
        sum += static_cast<double>(*value);
    }
    return pids.empty() ? -1 : sum;
}

double processesCpuSeconds(const std::vector<int>& pids) {
    return summed(pids, nexo::tools::processCpuSeconds);
}

double processesRssMiB(const std::vector<int>& pids) {
    const double kib = summed(pids, nexo::tools::processRssKib);
    return kib < 0 ? -1 : kib / 1024.0;
}

// ---- the server's own histogram --------------------------------------------------------------
// The cumulative buckets of nexo_write_notification_seconds (from reading a write to having
// written its notification), as /metrics gives them: upper bound in seconds -> count.
using Buckets = std::vector<std::pair<double, double>>;

std::optional<Buckets> fetchServerHistogram(const std::string& hostPort) {
    const std::string text = nexo::tools::fetchMetricsText(hostPort);
    Buckets buckets;
    const std::string prefix = "nexo_write_notification_seconds_bucket{le=\"";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const auto end = line.find('"', prefix.size());
        const std::string le = line.substr(prefix.size(), end - prefix.size());
        const double bound = le == "+Inf" ? 1e9 : std::stod(le);
        buckets.emplace_back(bound, std::stod(line.substr(line.rfind(' ') + 1)));
    }
    if (buckets.empty())
        return std::nullopt;
    return buckets;
}

// The upper bounds (ms) of the buckets that hold quantiles of what was added between two scrapes.
nlohmann::json serverQuantiles(const Buckets& before, const Buckets& after) {
    if (before.size() != after.size())
        return nullptr;
    const double total = after.back().second - before.back().second;
    nlohmann::json j{{"count", total}};
    for (const auto& [name, q] :
         {std::pair{"medianAtMost", 0.5}, {"p99AtMost", 0.99}, {"p999AtMost", 0.999}}) {
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].second - before[i].second >= q * total) {
                j[name] = after[i].first >= 1e9 ? -1.0 : after[i].first * 1000.0;
                break;
            }
    }
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i].first == 0.001)
            j["overOneMsPercent"] =
                total > 0 ? 100.0 * (1 - (after[i].second - before[i].second) / total) : 0.0;
    return j;
}

// ---- shared state ---------------------------------------------------------------------------
struct Stats {
    std::atomic<std::uint64_t> errors{0};
    std::atomic<bool> collecting{false}; // load mode: notifications are being counted
    std::atomic<std::uint64_t> redirects{0};
};

// What one member saw of the other's writes of the window (its I/O thread writes, the report reads).
struct Received {
    std::mutex mutex;
    std::vector<float> latencyUs;          // from the intended time
    std::vector<float> fromSendUs;         // from the moment the write was handed to the socket
    std::vector<float> atMs;               // intended time since the window began (--samples)
    std::uint64_t delivered = 0;           // the other member's writes of the window
    std::uint64_t arrivedDuringWindow = 0; // the other member's writes, any, received in the window
    std::uint64_t echoes = 0;              // its own writes of the window, as every writer is notified too
    std::uint64_t gaps = 0;                // writes of the other member never seen between two that were
    std::uint64_t reorders = 0;            // a write seen after a later one
    std::int32_t lastPeerSeq = 0;
};

// What one sender thread did.
struct Sent {
    std::vector<float> lagUs;       // send time - intended time, writes of the window
    std::uint64_t ofWindow = 0;     // writes of the window sent (at any time)
    std::uint64_t duringWindow = 0; // writes sent while the window lasted
};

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
    // Load mode: when write seq left (index seq), and what arrived of the other member's writes.
    std::unique_ptr<std::atomic<std::int64_t>[]> sentNs;
    std::int32_t writes = 0; // size of sentNs
    Received received;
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
    // A redirect replaces the connection: the end of the one replaced is reported later and is
    // no error.
    std::atomic<int> replacedCloses{0};
    std::string url; // the node it talks to (under `mutex`)
};

class Bench {
  public:
    // One pool of one I/O thread per --threads: a connection lives on one event loop that no
    // other thread polls, which costs far less than several threads sharing one loop (those wake
    // each other and take the loop's lock for every socket event: twice the CPU per write here).
    explicit Bench(const Options& o) : m_o(o) {
        for (int i = 0; i < std::max(1, o.threads); ++i)
            m_pools.push_back(nexo::makeTransportPool(1));
    }

    void makeClients(int count) {
        m_clients.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<BenchClient>();
            c->index = i;
            m_clients.push_back(std::move(c));
        }
    }

    // Opens clients [from, to) to the server and source address their index picks.
    void openRange(int from, int to) {
        for (int i = from; i < to; ++i)
            connect(*m_clients[i], {}, m_o.servers[i % m_o.servers.size()]);
    }

    void connect(BenchClient& c, const std::string& extra, const std::string& url) {
        nexo::TransportCallbacks cb;
        BenchClient* self = &c;
        cb.onOpen = [this, self] { self->openedNs = nowNs(); };
        cb.onFrame = [this, self](std::string&& frame) { onFrame(*self, frame); };
        cb.onClosed = [this, self](const std::string& reason) {
            if (self->replacedCloses > 0) {
                --self->replacedCloses;
                return;
            }
            if (!self->closed.exchange(true) && !m_stopping && !self->expectClose) {
                m_stats.errors++;
                if (m_reportedCloses++ < 5)
                    std::cerr << "nexo-bench: client " << self->index << " closed: " << reason << "\n";
            }
        };
        nexo::TransportOptions options;
        options.idleTimeoutMs = 30000;
        if (m_o.idle > 0) {
            // Each idle client pings at a phase of its own, as independent clients would: pings
            // that followed the connections' ages would come in a burst for every batch opened.
            thread_local std::mt19937 random{std::random_device{}()};
            options.firstPingAfterMs =
                std::uniform_int_distribution<int>(0, options.idleTimeoutMs / 2 - 1)(random);
        }
        if (!m_o.sources.empty())
            options.localAddress = m_o.sources[static_cast<std::size_t>(c.index) % m_o.sources.size()];
        std::string first;
        const std::string name = "b" + std::to_string(c.index);
        nexo::encodeRequest(nexo::ConnectRequest{"bench", name, name, nexo::AuthType::Guest, {}}, first);
        first += extra;
        c.closed = false;
        c.expectClose = false;
        c.reconnectNs = nowNs();
        {
            std::lock_guard lock(c.mutex);
            c.url = url;
        }
        c.transport =
            m_pools[static_cast<std::size_t>(c.index) % m_pools.size()]->make(std::move(cb), options);
        c.transport->open(url, std::move(first));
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

    // Pairs clients 2k and 2k+1 in room k: the first creates it with {"bench": B + k}, the second
    // joins it by that property, from the next node when there are several.
    bool formRooms(int rooms, std::int32_t playerTtlMs) {
        makeClients(2 * rooms);
        const auto nodes = static_cast<long long>(m_o.servers.size());
        for (int k = 0; k < rooms; ++k) {
            const long long id = m_o.roomBase + k;
            connect(*m_clients[2 * k], {}, m_o.servers[static_cast<std::size_t>(id % nodes)]);
            connect(*m_clients[2 * k + 1], {}, m_o.servers[static_cast<std::size_t>((id + 1) % nodes)]);
        }
        if (!waitAll([](const BenchClient& c) { return c.connected.load(); }, 120s))
            return fail("not all clients connected");
        for (int k = 0; k < rooms; ++k) {
            nexo::CreateRoomRequest create;
            create.requestId = 1;
            create.options.maxPlayers = 2;
            create.options.properties = {{"bench", static_cast<std::int32_t>(m_o.roomBase + k)}};
            create.options.lobbyProperties = {"bench"};
            create.options.playerTtlMs = playerTtlMs;
            create.options.alwaysNew = true;
            if (!m_o.rules.empty()) {
                create.options.rules = m_o.rules;
                create.options.properties.emplace_back("WinCoins", m_o.stake);
            }
            m_clients[2 * k]->peerIndex = 2 * k + 1;
            m_clients[2 * k + 1]->peerIndex = 2 * k;
            send(*m_clients[2 * k], create);
        }
        if (!waitAll([](const BenchClient& c) { return c.index % 2 == 1 || c.joined.load(); }, 120s))
            return fail("not all rooms created");
        for (int k = 0; k < rooms; ++k) {
            nexo::JoinRandomRequest join{2, {{"bench", static_cast<std::int32_t>(m_o.roomBase + k)}}, 2};
            if (!m_o.rules.empty())
                join.rules = m_o.rules;
            send(*m_clients[2 * k + 1], join);
        }
        if (!waitAll([](const BenchClient& c) { return c.roomFull.load(); }, 120s))
            return fail("not all rooms filled");
        for (auto& c : m_clients)
            c->peerActor = m_clients[c->peerIndex]->actor.load();
        return true;
    }

    bool waitRange(int from, int to, std::chrono::seconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            bool all = true;
            for (int i = from; i < to && all; ++i) {
                if (m_clients[i]->closed)
                    return false; // refused or failed: waiting longer cannot help
                all = m_clients[i]->connected.load();
            }
            if (all)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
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
            else if (auto* r = std::get_if<nexo::RedirectEvent>(&e))
                onRedirect(c, *r);
            else if (std::holds_alternative<nexo::ErrorEvent>(e)) {
                m_stats.errors++;
                if (m_reportedErrors++ < 5)
                    std::cerr << "nexo-bench: error: " << std::get<nexo::ErrorEvent>(e).message << "\n";
            }
        }
    }

    // The room is on another node: connect there and send `connect` and `join` with the ticket in
    // one frame (an empty ticket answers a rejoin: the same rejoin again there). The connection
    // to this node is given up.
    void onRedirect(BenchClient& c, const nexo::RedirectEvent& r) {
        m_stats.redirects++;
        std::string frame;
        const std::string name = "b" + std::to_string(c.index);
        nexo::encodeRequest(nexo::ConnectRequest{"bench", name, name, nexo::AuthType::Guest, {}}, frame);
        if (r.ticket.empty()) {
            nexo::JoinedEvent last;
            {
                std::lock_guard lock(c.mutex);
                last = c.lastJoined;
            }
            nexo::encodeRequest(
                nexo::RejoinRequest{r.requestId, last.room, last.actor, last.secret, std::nullopt}, frame);
        } else {
            nexo::encodeRequest(nexo::JoinRoomRequest{r.requestId, r.room, r.ticket}, frame);
        }
        {
            std::lock_guard lock(c.mutex);
            c.url = r.url;
        }
        c.replacedCloses++;
        c.transport->open(r.url, std::move(frame));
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
        if (!m_stats.collecting || p.properties.empty())
            return;
        const auto* seq = std::get_if<std::int32_t>(&p.properties[0].second);
        if (!seq)
            return;
        const bool fromPeer = p.actor == c.peerActor;
        if (!fromPeer && p.actor != c.actor.load())
            return;
        const BenchClient& writer = fromPeer ? *m_clients[c.peerIndex] : c;
        if (*seq < 1 || *seq >= writer.writes)
            return;
        Received& r = c.received;
        std::lock_guard lock(r.mutex);
        if (fromPeer) {
            if (r.lastPeerSeq != 0 && *seq <= r.lastPeerSeq)
                r.reorders++;
            else if (r.lastPeerSeq != 0)
                r.gaps += static_cast<std::uint64_t>(*seq - r.lastPeerSeq - 1);
            r.lastPeerSeq = std::max(r.lastPeerSeq, *seq);
            if (now >= m_schedule.windowStartNs && now < m_schedule.windowEndNs)
                r.arrivedDuringWindow++;
        }
        if (!m_schedule.inWindow(writer.index, *seq))
            return;
        if (!fromPeer) {
            r.echoes++;
            return;
        }
        const std::int64_t intended = m_schedule.intendedNs(writer.index, *seq);
        const std::int64_t sent = writer.sentNs[*seq].load(std::memory_order_relaxed);
        r.delivered++;
        r.latencyUs.push_back(static_cast<float>((now - intended) / 1000.0));
        r.fromSendUs.push_back(sent > 0 ? static_cast<float>((now - sent) / 1000.0) : -1.0f);
        if (!m_o.samples.empty())
            r.atMs.push_back(static_cast<float>((intended - m_schedule.windowStartNs) / 1e6));
    }

    // ---- modes ----
    int runLoad() {
        if (!formRooms(m_o.rooms, 5000))
            return 1;
        const auto seconds = [](double s) { return static_cast<std::int64_t>(s * 1e9); };
        const int members = static_cast<int>(m_clients.size());
        m_schedule.periodNs = static_cast<std::int64_t>(1e9 / m_o.rate);
        m_schedule.members = members;
        m_schedule.startNs = nowNs() + seconds(0.05);
        if (m_o.startAt > 0) {
            // Several instances line their windows up on the wall clock (the same for all processes
            // of the machine), so that each one's window sees the others' load.
            const double wait =
                m_o.startAt -
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            if (wait > 0)
                m_schedule.startNs = nowNs() + seconds(wait);
            else
                std::cerr << "nexo-bench: rooms formed " << -wait << " s after --start-at; starting now\n";
        }
        m_schedule.windowStartNs = m_schedule.startNs + seconds(m_o.warmup);
        m_schedule.windowEndNs = m_schedule.windowStartNs + seconds(m_o.seconds);
        // The load goes on a little past the window, so that its last writes meet the same traffic
        // as the others; a generator still behind at the hard stop leaves the rest unsent.
        const std::int64_t loadEnd = m_schedule.windowEndNs + seconds(0.5);
        const std::int64_t hardStop = m_schedule.windowEndNs + seconds(2);
        for (auto& c : m_clients) {
            c->writes = m_schedule.writesBefore(c->index, loadEnd) + 1;
            c->sentNs.reset(new std::atomic<std::int64_t>[c->writes]);
            for (std::int32_t i = 0; i < c->writes; ++i)
                c->sentNs[i].store(0, std::memory_order_relaxed);
        }
        const double asked = m_o.rate * members;
        const int senders =
            m_o.senders > 0 ? m_o.senders : std::clamp(static_cast<int>(asked / 50000) + 1, 1, m_o.threads);
        std::vector<Sent> sent(senders);
        m_stats.collecting = true;
        std::vector<std::thread> threads;
        for (int k = 0; k < senders; ++k)
            threads.emplace_back([this, k, senders, loadEnd, hardStop, &sent] {
                sendLoad(k, senders, loadEnd, hardStop, sent[k]);
            });
        sleepUntil(m_schedule.windowStartNs);
        const double cpuStart = processesCpuSeconds(m_o.serverPids);
        std::optional<Buckets> histogramStart;
        if (!m_o.metrics.empty())
            histogramStart = fetchServerHistogram(m_o.metrics);
        sleepUntil(m_schedule.windowEndNs);
        const double cpuEnd = processesCpuSeconds(m_o.serverPids);
        if (histogramStart)
            if (auto end = fetchServerHistogram(m_o.metrics))
                m_serverLatency = serverQuantiles(*histogramStart, *end);
        for (auto& t : threads)
            t.join();
        // What has not arrived `drain` seconds after the last write left counts as not delivered.
        std::this_thread::sleep_for(std::chrono::duration<double>(m_o.drain));
        m_stats.collecting = false;
        report(cpuStart >= 0 && cpuEnd >= 0 ? cpuEnd - cpuStart : -1, sent, senders);
        return 0;
    }

    static void sleepUntil(std::int64_t ns) {
        const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }

    // Sender k of `count`: members k, k + count, ... in the order of their offsets, each write at
    // its intended time. A write whose time has passed leaves at once; its latency is still taken
    // from its intended time, so catching up shows as latency instead of hiding it.
    void sendLoad(int k, int count, std::int64_t loadEnd, std::int64_t hardStop, Sent& out) {
        prctl(PR_SET_TIMERSLACK, 1UL); // wake at the write's time, not up to 50 us after it
        std::vector<BenchClient*> mine;
        for (int i = k; i < static_cast<int>(m_clients.size()); i += count)
            mine.push_back(m_clients[i].get());
        for (std::int32_t seq = 1;; ++seq) {
            for (BenchClient* c : mine) {
                const std::int64_t due = m_schedule.intendedNs(c->index, seq);
                if (due >= loadEnd)
                    return;
                std::int64_t now = nowNs();
                if (now >= hardStop)
                    return;
                if (due > now) {
                    sleepUntil(due);
                    now = nowNs();
                }
                c->sentNs[seq].store(now, std::memory_order_relaxed);
                send(*c, nexo::SetPlayerPropertiesRequest{c->actor.load(), {{"v", seq}}});
                if (now >= m_schedule.windowStartNs && now < m_schedule.windowEndNs)
                    out.duringWindow++;
                if (m_schedule.inWindow(c->index, seq)) {
                    out.ofWindow++;
                    out.lagUs.push_back(static_cast<float>((now - due) / 1000.0));
                }
            }
        }
    }

    int runIdle() {
        const double rssBefore = processesRssMiB(m_o.serverPids);
        makeClients(m_o.idle);
        // In batches: a listener's backlog (somaxconn, 4096 here) drops the SYNs of a larger burst,
        // and each dropped one waits a second or more for its retry. With --connect-seconds the
        // batches are spread over that time. The clients' keepalive pings take a random phase each
        // (connect()), and the server's pings follow what it last received, so neither comes in
        // step with the batches.
        const auto started = Clock::now();
        const int batch = std::max(1, m_o.connectBatch);
        const double batches = std::ceil(static_cast<double>(m_o.idle) / batch);
        for (int from = 0; from < m_o.idle; from += batch) {
            const int to = std::min(m_o.idle, from + batch);
            if (m_o.connectSeconds > 0)
                std::this_thread::sleep_until(
                    started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                  m_o.connectSeconds * (from / batch) / batches)));
            openRange(from, to);
            if (!waitRange(from, to, 60s))
                return fail("not all connected: clients " + std::to_string(from) + " to " +
                            std::to_string(to - 1) + " closed or still waiting after 60 s"),
                       1;
        }
        const double connectSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        const double rssConnected = processesRssMiB(m_o.serverPids);
        std::cerr << "holding " << m_o.idle << std::endl;
        std::this_thread::sleep_for(std::chrono::duration<double>(m_o.seconds));
        const double rssAfter = processesRssMiB(m_o.serverPids);
        int stillConnected = 0;
        for (auto& c : m_clients)
            stillConnected += c->closed ? 0 : 1;
        nlohmann::json j{{"mode", "idle"},
                         {"connections", m_o.idle},
                         {"stillConnected", stillConnected},
                         {"connectSeconds", connectSeconds},
                         {"serverRssConnectedMiB", rssConnected},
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
            std::string url;
            {
                std::lock_guard lock(b.mutex);
                url = b.url;
            }
            connect(b, rejoin, url);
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
               {"redirects", m_stats.redirects.load()},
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
        m_pools.clear();
    }

  private:
    // ---- report ----
    void report(double serverCpu, std::vector<Sent>& sent, int senders) {
        std::vector<float> latency, fromSend, lag;
        std::vector<std::pair<float, std::pair<float, float>>> samples;
        std::uint64_t delivered = 0, arrived = 0, echoes = 0, gaps = 0, reorders = 0;
        for (auto& c : m_clients) {
            Received& r = c->received;
            std::lock_guard lock(r.mutex);
            latency.insert(latency.end(), r.latencyUs.begin(), r.latencyUs.end());
            fromSend.insert(fromSend.end(), r.fromSendUs.begin(), r.fromSendUs.end());
            for (std::size_t i = 0; i < r.atMs.size(); ++i)
                samples.push_back({r.atMs[i], {r.latencyUs[i], r.fromSendUs[i]}});
            delivered += r.delivered;
            arrived += r.arrivedDuringWindow;
            echoes += r.echoes;
            gaps += r.gaps;
            reorders += r.reorders;
        }
        std::uint64_t ofWindow = 0, duringWindow = 0;
        for (auto& s : sent) {
            lag.insert(lag.end(), s.lagUs.begin(), s.lagUs.end());
            ofWindow += s.ofWindow;
            duringWindow += s.duringWindow;
        }
        for (auto* v : {&latency, &fromSend, &lag})
            std::sort(v->begin(), v->end());
        auto ms = [](const std::vector<float>& v) {
            return nlohmann::json{{"median", nexo::bench::percentile(v, 0.5) / 1000.0},
                                  {"p99", nexo::bench::percentile(v, 0.99) / 1000.0},
                                  {"p999", nexo::bench::percentile(v, 0.999) / 1000.0},
                                  {"max", v.empty() ? -1.0 : v.back() / 1000.0}};
        };
        const std::uint64_t asked = m_schedule.askedInWindow();
        const auto lagMs = ms(lag);
        const auto verdict = nexo::bench::judgeSending(asked, duringWindow, lagMs["p99"].get<double>());
        const double notifications = static_cast<double>(delivered + echoes);
        nlohmann::json j{
            {"mode", "load"},
            {"rooms", m_o.rooms},
            {"clients", 2 * m_o.rooms},
            {"rate", m_o.rate},
            {"seconds", m_o.seconds},
            {"senders", senders},
            {"asked", asked},
            {"sent", ofWindow},
            {"sentDuringWindow", duringWindow},
            {"writesPerSecond", static_cast<double>(duringWindow) / m_o.seconds},
            {"fellBehind", verdict.fellBehind},
            {"sendLagMs", lagMs},
            {"delivered", delivered},
            {"deliveredPercent",
             ofWindow ? 100.0 * static_cast<double>(delivered) / static_cast<double>(ofWindow) : 0.0},
            // The server's delivery rate: the other member's writes (any) that arrived
            // while the window lasted. Below writesPerSecond, a backlog grew.
            {"arrivedPerSecond", static_cast<double>(arrived) / m_o.seconds},
            {"notifications", notifications},
            {"notificationsPerSecond", notifications / m_o.seconds},
            {"latencyMs", ms(latency)},
            {"latencyFromSendMs", ms(fromSend)},
            {"sequenceGaps", gaps},
            {"reorders", reorders},
            {"redirects", m_stats.redirects.load()},
            {"errors", m_stats.errors.load()}};
        if (!m_serverLatency.is_null())
            j["serverWriteToNotificationMs"] = m_serverLatency;
        if (verdict.fellBehind) {
            j["behind"] = verdict.why;
            std::cerr << "nexo-bench: FELL BEHIND: " << verdict.why << "\n";
        }
        if (serverCpu >= 0) {
            j["serverCpuSeconds"] = serverCpu;
            j["serverCpuPercent"] = 100.0 * serverCpu / m_o.seconds;
            j["serverCpuUsPerNotification"] = notifications > 0 ? serverCpu * 1e6 / notifications : -1.0;
            j["serverRssMiB"] = processesRssMiB(m_o.serverPids);
        }
        print(j);
        if (!m_o.samples.empty()) {
            std::sort(samples.begin(), samples.end());
            std::ofstream out(m_o.samples);
            // The window's start on CLOCK_MONOTONIC (steady_clock here), to line the samples up
            // with a trace of the scheduler or the server taken on the same clock.
            out << "# window start " << m_schedule.windowStartNs << " ns CLOCK_MONOTONIC\n";
            out << "intended_ms,latency_ms,from_send_ms\n";
            for (const auto& [at, l] : samples)
                out << at << "," << l.first / 1000.0 << "," << l.second / 1000.0 << "\n";
        }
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
    nexo::bench::LoadSchedule m_schedule;
    nlohmann::json m_serverLatency; // from the server's /metrics over the window, when asked
    std::vector<std::unique_ptr<nexo::TransportPool>> m_pools;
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
    app.add_option("--server", o.servers, "service URL, ws://host:port/ (repeated: nodes of one directory)");
    app.add_option("--room-base", o.roomBase, "matchmaking property of the first room (per instance)");
    app.add_option("--source", o.sources, "local address to connect from (repeated: round-robin)");
    app.add_option("--connect-batch", o.connectBatch, "idle mode: connections opened at a time");
    app.add_option("--connect-seconds", o.connectSeconds, "idle mode: spread the batches over this long");
    app.add_option("--start-at", o.startAt, "load mode: Unix time of the first write (instances in step)");
    app.add_option("--rooms", o.rooms, "two-member rooms");
    app.add_option("--rate", o.rate, "writes per second per member");
    app.add_option("--seconds", o.seconds, "measured seconds");
    app.add_option("--warmup", o.warmup, "seconds of load before measuring");
    app.add_option("--drain", o.drain, "seconds after the last write before counting stops");
    app.add_option("--threads", o.threads, "client I/O threads");
    app.add_option("--senders", o.senders, "threads that send the writes (0: by the rate asked)");
    app.add_option("--samples", o.samples, "CSV file of every delivered write of the window");
    app.add_option("--metrics", o.metrics,
                   "HOST:PORT of the server's /metrics, for its own latency histogram");
    app.add_option("--idle", o.idle, "hold this many idle connections instead");
    app.add_option("--rejoin", o.rejoin, "measure drop-and-rejoin in this many rooms instead");
    app.add_option("--server-pid", o.serverPids,
                   "server process id, for its CPU time and memory (repeated: summed over the nodes)");
    app.add_flag("--json", o.json, "print one JSON object");
    app.add_option("--rules", o.rules, "the rooms run this rule set of the server's (docs/room-rules.md)");
    app.add_option("--stake", o.stake, "with --rules: the rooms' WinCoins at creation (default 100)");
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
