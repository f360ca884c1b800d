// nexo-soak: many players joining, dueling and leaving for minutes against running nodes that share
// a directory (scripts/soak-cluster starts Redis and three nodes and runs it).
//
//   nexo-soak --nodes URL,URL,URL --metrics H:P,H:P,H:P --pids P,P,P --redis H:P
//             --clients N --seconds S [--ramp R] [--warmup W] [duel timings]
//
// Players connect over the first R seconds, then play duels (SoakPlayer.h) until S seconds have
// passed; the duels under way are played to their end, every player disconnects, and the nodes
// are watched until their rooms are gone. Meanwhile every node's resident memory is sampled; its
// slope is fitted by least squares over the load after the warm-up (W seconds to S).
//
// --samples FILE also writes every sample (memory, CPU time, a node's connections and rooms) as CSV.
//
// It prints one JSON object: the counts, the faults (with the first few as sentences), the join
// times, each node's memory and what the nodes and Redis held at the end. Exit status 0 when no
// fault was found, 1 otherwise.
//
// Index: options | node figures | drivers | the run | report | main.

#include <CLI/CLI.hpp>
#include <hiredis/hiredis.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "nexo/bench/MetricsText.h"
#include "nexo/bench/ProcessFigures.h"
#include "nexo/client/Transport.h"
#include "nexo/soak/SoakChecks.h"
#include "nexo/soak/SoakPlayer.h"

namespace {

using nexo::soak::Clock;
using namespace std::chrono_literals;

// ---- options ----------------------------------------------------------------------------------
struct Options {
    // Each Player gets a reference to this list and to the duel settings below, so the Options
    // they live in must outlive the players.
    std::vector<std::string> nodes;
    std::vector<std::string> metrics;
    std::vector<int> pids;
    std::string redis;
    int clients = 300;
    double seconds = 20;
    double ramp = 3;
    // The fit uses samples from this second up to --seconds, so it needs sampleSeconds well below
    // that span. With the defaults, samples fall near 0, 5, 10 and 15 s, and just those near 10
    // and 15 lie between 8 and 20.
    double warmup = 8;
    double sampleSeconds = 5;
    double progressSeconds = 30;
    double settleSeconds = -1; // -1: the rooms' times-to-live plus a margin
    // Negative: the slopes are still reported, but none of them counts as a fault.
    double maxSlopeKibPerMin = -1;
    std::string samplesFile;
    int threads = 4;
    int ioThreads = 4;
    nexo::soak::DuelSettings duel;
};

// The default end is evaluated at each call, so a call with one argument measures up to that
// moment.
double secondsSince(Clock::time_point start, Clock::time_point t = Clock::now()) {
    return std::chrono::duration<double>(t - start).count();
}

// ---- node figures -----------------------------------------------------------------------------
bool splitHostPort(const std::string& hostPort, std::string& host, int& port) {
    // The last colon separates the port, so a host that contains colons itself stays whole:
    // "::1:6379" gives "::1" and 6379.
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = hostPort.substr(0, colon);
    // atoi gives 0 for text that is not a number, and the test below refuses it. Host and port
    // have been overwritten by then, so a caller must not use them after false.
    port = std::atoi(hostPort.c_str() + colon + 1);
    return port > 0;
}

// A node's gauges from its /metrics (nexo_rooms, nexo_connections, ...), empty when it does not answer.
std::map<std::string, double> fetchGauges(const std::string& hostPort) {
    std::map<std::string, double> gauges;
    const std::string text = nexo::tools::fetchMetricsText(hostPort);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Comment lines start with "#" and fail the prefix test. Series with labels are skipped
        // because the map holds one value per plain name.
        if (line.rfind("nexo_", 0) != 0 || line.find('{') != std::string::npos)
            continue;
        // "nexo_rooms 12" becomes the key "nexo_rooms" with the value 12; atof stops at the first
        // character that cannot belong to the number.
        const auto space = line.find(' ');
        if (space != std::string::npos)
            gauges[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
    }
    return gauges;
}

// How many keys of each kind the directory still holds (docs/operating.md; every key starts
// with "nexo:"), or nothing when Redis does not answer.
std::optional<std::map<std::string, long>> directoryLeftovers(const std::string& hostPort) {
    std::string host;
    int port = 0;
    if (!splitHostPort(hostPort, host, port))
        return std::nullopt;
    // The two seconds bound the connection attempt, so a Redis that is down delays the caller only
    // briefly.
    redisContext* redis = redisConnectWithTimeout(host.c_str(), port, timeval{2, 0});
    if (!redis || redis->err) {
        // hiredis reports most connection failures in a context whose err is set, and that context
        // still has to be freed; null means it could not even be allocated.
        if (redis)
            redisFree(redis);
        return std::nullopt;
    }
    std::map<std::string, long> left;
    bool ok = true;
    for (const char* pattern : {"nexo:room:*", "nexo:b:*", "nexo:tickets:*", "nexo:noderooms:*"}) {
        // KEYS returns the matching names themselves; the length of the array is the count, and a
        // pattern without matches gives an empty array, so 0.
        auto* reply = static_cast<redisReply*>(redisCommand(redis, "KEYS %s", pattern));
        // One failed query makes the whole result empty. A partial map would look to endState()
        // like a directory with nothing left in the patterns that are absent.
        if (!reply || reply->type != REDIS_REPLY_ARRAY)
            ok = false;
        else
            left[pattern] = static_cast<long>(reply->elements);
        if (reply)
            freeReplyObject(reply);
    }
    redisFree(redis);
    if (!ok)
        return std::nullopt;
    return left;
}

// ---- drivers ----------------------------------------------------------------------------------
enum class Stage { Run, Stop, Finish, Quit };

// One thread's players: it polls their clients, runs their steps and reports how many are busy.
struct Driver {
    // Held by pointer because each Pair keeps raw pointers to its two players, which must stay
    // valid while this vector grows.
    std::vector<std::unique_ptr<nexo::soak::Player>> players;
    std::vector<nexo::soak::Pair> pairs;
    // Both counts are replaced once per pass of run(), so the main thread may read a value one
    // pass old, and 0 before the first pass.
    std::atomic<int> unsettled{0};
    std::atomic<int> unclosed{0};
    std::thread thread;

    // The thread's loop. Players and pairs are touched here without a lock because no other thread
    // uses them once it has started; the stage, the two counts and the map behind busyMutex are
    // what it shares with the main thread.
    void run(const std::atomic<Stage>& stage, const nexo::soak::DuelSettings& duel, std::mutex& busyMutex,
             std::map<std::string, int>& busyAtEnd) {
        bool finished = false;
        for (;;) {
            // Read once per pass, so every player and pair in the pass sees the same stage.
            const Stage now = stage.load();
            if (now == Stage::Quit)
                return;
            // The flag makes this happen once, although the stage stays at Finish for many passes
            // while the connections close.
            if (now == Stage::Finish && !finished) {
                finished = true;
                std::lock_guard lock(busyMutex);
                // Counted before finish() is called, while the phase names still tell what each
                // busy player was doing. The map adds up the players of all drivers, hence the
                // lock.
                for (auto& p : players)
                    if (!p->settled())
                        ++busyAtEnd[p->phaseName()];
                for (auto& p : players)
                    p->finish();
            }
            for (auto& p : players)
                p->poll();
            // The clock is read after the polling, so the time given to tick() is not earlier than
            // anything handled by the polls of this pass.
            const auto t = Clock::now();
            const bool stopping = now != Stage::Run;
            int busy = 0, open = 0;
            for (auto& p : players) {
                p->tick(t, stopping);
                busy += !p->settled();
                open += !p->closed();
            }
            // Pairs come after their players, so idle() reflects the steps just taken. A join that
            // a pair starts here enters the busy count in the next pass.
            for (auto& pair : pairs)
                pair.tick(t, stopping, duel);
            // Published from local totals, so the main thread never sees a count that is still
            // being added up.
            unsettled = busy;
            unclosed = open;
            // Keeps the thread from spinning. It also sets how finely the timed steps are met: a
            // step can run a couple of milliseconds after it is due.
            std::this_thread::sleep_for(2ms);
        }
    }
};

// ---- the run ----------------------------------------------------------------------------------
// One process's samples: resident memory, CPU time and, for a node, its load from /metrics.
struct Sample {
    double t = 0;    // seconds since the start
    double kib = 0;  // VmRSS
    double cpu = -1; // user + system seconds so far
    // -1 means no figure: the process has no metrics address, or the gauge was not in the answer.
    // A real 0 stays distinct from it.
    double connections = -1;
    double rooms = -1;
};

struct Series {
    std::string name;
    std::string metrics; // a node's HTTP port, host:port
    int pid = 0;
    std::vector<Sample> samples;
    // Set when the process's memory can no longer be read. It is not sampled again, so its end
    // counts as one fault and not one per sample.
    bool gone = false;
};

// Runs one soak from the main thread: it builds the players, moves the drivers from stage to
// stage, samples the processes while it waits and reports at the end. The options, pool and tally
// are declared before the drivers so that they are destroyed after the players that refer to them.
class Soak {
  public:
    explicit Soak(Options o) : m_o(std::move(o)), m_pool(nexo::makeTransportPool(m_o.ioThreads)) {
        // Process ids and metrics addresses are matched by position. A node beyond the end of the
        // metrics list is sampled for memory and CPU only; an address without a process id is
        // still read by endState().
        for (std::size_t i = 0; i < m_o.pids.size(); ++i)
            addSeries("node" + std::to_string(i), m_o.pids[i], i < m_o.metrics.size() ? m_o.metrics[i] : "");
        // The soak's own memory too: a leak in the client library shows there.
        addSeries("nexo-soak", static_cast<int>(getpid()), "");
    }

    int run() {
        m_start = Clock::now();
        m_drivers.resize(static_cast<std::size_t>(std::max(1, m_o.threads)));
        for (auto& d : m_drivers)
            d = std::make_unique<Driver>();
        // Pairs on one driver each, so that a pair's two players are polled by the same thread.
        std::mt19937 random(7);
        const int pairs = m_o.clients / 2;
        // Pairs are dealt to the drivers in turn. 300 clients make 150 pairs, which four threads
        // share as 38, 38, 37 and 37.
        for (int k = 0; k < pairs; ++k) {
            Driver& d = *m_drivers[static_cast<std::size_t>(k) % m_drivers.size()];
            for (int i = 0; i < 2; ++i) {
                // Each player draws its own first connection time, so partners connect
                // independently. The generator's seed is fixed, so the same options give the same
                // draws on each run with the same standard library.
                const auto at = m_start + std::chrono::milliseconds(std::uniform_int_distribution<int>(
                                              0, static_cast<int>(m_o.ramp * 1000))(random));
                // Partners get neighbouring indexes: pair 5 holds players 10 and 11.
                d.players.push_back(std::make_unique<nexo::soak::Player>(2 * k + i, m_o.nodes, *m_pool,
                                                                         m_o.duel, m_tally, at));
            }
            nexo::soak::Pair pair;
            pair.a = d.players[d.players.size() - 2].get();
            pair.b = d.players.back().get();
            // Seeding by the pair's number gives each pair its own sequence of pauses.
            pair.random.seed(static_cast<std::uint32_t>(k));
            d.pairs.push_back(std::move(pair));
        }
        // Threads start only after all players are in place, because from here on the players
        // belong to them. The lambda keeps a reference to the vector's element, so m_drivers must
        // not be resized while they run.
        for (auto& d : m_drivers)
            d->thread = std::thread([this, &d] { d->run(m_stage, m_o.duel, m_busyMutex, m_busyAtEnd); });

        const auto stopAt =
            m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_o.seconds));
        // Condition and deadline are the same moment: this wait just lets the load run, with
        // samples and progress lines.
        waitUntil([&] { return Clock::now() >= stopAt; }, stopAt);
        m_stage = Stage::Stop;
        // The duels under way end within their bounds: the countdown, the cards, the partner's end.
        const auto& s = m_o.duel;
        // With the default settings: 5000 ms of countdown, 4 × 20000 ms of bounds and 2 × 3 × 5000
        // ms of cards make 115 s, and the margin brings it to 120 s.
        const double windDown =
            (s.countdownMs + 4.0 * s.boundMs + 2.0 * s.cardsToWin * (s.claimMaxMs + s.dealPauseMs)) / 1000.0 +
            5;
        const auto windDownAt =
            stopAt + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(windDown));
        // Ends as soon as no player is busy. Those still busy at the deadline are listed by phase
        // when the drivers see Finish.
        waitUntil([&] { return sum(&Driver::unsettled) == 0; }, windDownAt);
        m_stoppedAfter = secondsSince(m_start);
        m_stage = Stage::Finish;
        waitUntil([&] { return sum(&Driver::unclosed) == 0; }, Clock::now() + 30s);
        m_closedAfter = secondsSince(m_start);
        // Read before the rooms are waited for, so a player that closes during that wait still
        // counts as not closed.
        m_unclosed = sum(&Driver::unclosed);
        // The drivers keep polling their clients during this wait, as Quit is set only afterwards.
        settle();
        m_stage = Stage::Quit;
        // Joined before the report, which reads the busy phases without their lock and needs
        // counters that no player changes any more.
        for (auto& d : m_drivers)
            d->thread.join();
        return report();
    }

  private:
    void addSeries(std::string name, int pid, std::string metrics) {
        Series s;
        s.name = std::move(name);
        s.metrics = std::move(metrics);
        s.pid = pid;
        m_series.push_back(std::move(s));
    }

    // Takes the counter as a pointer to member, so one loop serves both counts. The drivers'
    // values come from different passes, so the total is approximate while players are active.
    int sum(std::atomic<int> Driver::*field) const {
        int n = 0;
        for (const auto& d : m_drivers)
            n += ((*d).*field).load();
        return n;
    }

    // Sleeps in short steps until `done` or `deadline`, sampling memory and printing progress.
    template <typename Done> void waitUntil(Done done, Clock::time_point deadline) {
        // The condition is tested before the deadline, so it is evaluated at least once even when
        // the deadline has already passed. A sample that waits on a node's answer can make the
        // call return late.
        while (!done() && Clock::now() < deadline) {
            const auto now = Clock::now();
            // The due times are members, so the rhythm continues from one wait to the next, and
            // their zero start makes the first sample due at once. The next one is counted from
            // now, so a slow sample shifts the later ones and does not bunch them.
            if (now >= m_nextSample) {
                sample();
                m_nextSample = now + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(m_o.sampleSeconds));
            }
            if (now >= m_nextProgress) {
                progress();
                m_nextProgress = now + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(m_o.progressSeconds));
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    void sample() {
        // One time for all processes, taken before any node is asked, so the rows of a round line
        // up in the CSV.
        const double t = secondsSince(m_start);
        for (auto& s : m_series) {
            if (s.gone)
                continue;
            if (auto kib = nexo::tools::processRssKib(s.pid)) {
                Sample x;
                x.t = t;
                x.kib = static_cast<double>(*kib);
                // A CPU time that cannot be read leaves the memory sample in place, with -1 for
                // the CPU.
                x.cpu = nexo::tools::processCpuSeconds(s.pid).value_or(-1);
                if (!s.metrics.empty()) {
                    const auto g = fetchGauges(s.metrics);
                    x.connections = g.count("nexo_connections") ? g.at("nexo_connections") : -1;
                    x.rooms = g.count("nexo_rooms") ? g.at("nexo_rooms") : -1;
                }
                s.samples.push_back(x);
            } else {
                s.gone = true;
                m_tally.fault(m_tally.errors, s.name + " (pid " + std::to_string(s.pid) + ") is gone");
            }
        }
    }

    void progress() {
        std::ostringstream line;
        line << "nexo-soak: t=" << static_cast<int>(secondsSince(m_start))
             << "s connects=" << m_tally.connects << " full=" << m_tally.fullRooms
             << " duels=" << m_tally.duels << " checked=" << m_tally.counted
             << " busy=" << sum(&Driver::unsettled) << " faults=" << m_tally.faults() << " rssMiB=";
        // Whole MiB, rounded down: 157286 KiB prints as 153. A process without a sample yet prints
        // -1.
        for (const auto& s : m_series)
            line << (s.samples.empty() ? -1 : static_cast<int>(s.samples.back().kib / 1024)) << ",";
        line << " connections,rooms=";
        for (const auto& s : m_series)
            if (!s.metrics.empty() && !s.samples.empty())
                line << s.samples.back().connections << "," << s.samples.back().rooms << " ";
        // Progress goes to stderr so that stdout holds nothing but the JSON object.
        std::cerr << line.str() << std::endl;
    }

    // After the last player is gone every room must leave every node and the directory, within
    // the times-to-live that keep an empty room (plus a heartbeat and a margin).
    void settle() {
        // By default (5000 + 60000) / 1000 + 15 = 80 s. A setting of 0 still allows one check,
        // because waitUntil tests its condition first.
        const double limit = m_o.settleSeconds >= 0
                                 ? m_o.settleSeconds
                                 : (m_o.duel.playerTtlMs + m_o.duel.emptyRoomTtlMs) / 1000.0 + 15;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
        const auto begun = Clock::now();
        bool clean = false;
        waitUntil(
            [&] {
                // waitUntil asks about every 50 ms, but a check queries every node and Redis, so
                // checks are kept at least half a second apart.
                if (Clock::now() < m_nextEndCheck)
                    return false;
                m_nextEndCheck = Clock::now() + 500ms;
                clean = endState();
                return clean;
            },
            deadline);
        // Refreshes the figures for the report with the state after the deadline. The result is
        // ignored: rooms that go only now still count as too late.
        if (!clean)
            endState();
        m_settleSeconds = secondsSince(begun);
        // Gives each process a last figure after the rooms' wait. It lies after --seconds, so it
        // does not enter the fit.
        sample();
        m_clean = clean;
    }

    // Reads every node's gauges and the directory's leftovers into m_end; true when nothing is left.
    bool endState() {
        nlohmann::json nodes = nlohmann::json::array();
        bool clean = true;
        for (const auto& m : m_o.metrics) {
            const auto g = fetchGauges(m);
            // A node that does not answer gives -1, which fails the test for 0 below: silence is
            // not taken for an empty node.
            const double rooms = g.count("nexo_rooms") ? g.at("nexo_rooms") : -1;
            const double connections = g.count("nexo_connections") ? g.at("nexo_connections") : -1;
            nodes.push_back({{"metrics", m}, {"rooms", rooms}, {"connections", connections}});
            clean = clean && rooms == 0 && connections == 0;
        }
        // Stays null in the report when no Redis was given; the directory then has no say in the
        // result.
        nlohmann::json directory = nullptr;
        if (!m_o.redis.empty()) {
            if (auto left = directoryLeftovers(m_o.redis)) {
                directory = *left;
                for (const auto& [pattern, count] : *left)
                    clean = clean && count == 0;
            } else {
                clean = false;
                directory = "no answer";
            }
        }
        m_end = {{"nodes", nodes}, {"directory", directory}};
        return clean;
    }

    // ---- report ----
    static nlohmann::json quantiles(std::vector<float> v) {
        std::sort(v.begin(), v.end());
        auto at = [&](double q) {
            // Picks an existing value by its truncated index, without interpolation. Of 4 values
            // the median is the third smallest; of 10 the p99 has index 9, the largest. No values
            // give -1.
            return v.empty() ? -1.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
        };
        return {{"count", v.size()},
                {"median", at(0.5)},
                {"p99", at(0.99)},
                {"max", v.empty() ? -1.0 : static_cast<double>(v.back())}};
    }

    // Builds one entry per process, and sets tooSteep when a node's slope exceeds the limit.
    nlohmann::json memory(bool& tooSteep) const {
        nlohmann::json out = nlohmann::json::array();
        tooSteep = false;
        for (const auto& s : m_series) {
            std::vector<std::pair<double, double>> fit;
            std::vector<const Sample*> window; // the samples of the fit
            double peak = 0;
            for (const auto& x : s.samples) {
                peak = std::max(peak, x.kib);
                // Both ends belong to the window, and both are seconds since the start, like the
                // sample times. The peak above is taken over all samples, the ramp and the
                // wind-down included.
                if (x.t >= m_o.warmup && x.t <= m_o.seconds) {
                    // Minutes on the x axis make the slope KiB per minute: 100000 KiB at minute 1
                    // and 100600 at minute 3 give 300.
                    fit.emplace_back(x.t / 60.0, x.kib);
                    window.push_back(&x);
                }
            }
            // Over the same window: the share of a core it used, and a node's load.
            double cpuPercent = -1;
            nlohmann::json connections = nullptr, rooms = nullptr;
            // CPU time is cumulative, so a share needs two samples some time apart: 12 s growing
            // to 18 s over 60 s is 10 percent. A process busy on several cores can exceed 100.
            if (window.size() >= 2 && window.front()->cpu >= 0 && window.back()->t > window.front()->t)
                cpuPercent = 100.0 * (window.back()->cpu - window.front()->cpu) /
                             (window.back()->t - window.front()->t);
            if (!window.empty() && window.front()->connections >= 0) {
                auto range = [&](double Sample::*field) {
                    // The start values lie outside any real figure, so the first sample replaces
                    // both.
                    double lo = 1e18, hi = -1;
                    for (const Sample* x : window) {
                        lo = std::min(lo, x->*field);
                        hi = std::max(hi, x->*field);
                    }
                    return nlohmann::json{{"min", lo}, {"max", hi}};
                };
                connections = range(&Sample::connections);
                rooms = range(&Sample::rooms);
            }
            const double slope = nexo::soak::leastSquaresSlope(fit);
            const bool node = s.name != "nexo-soak";
            // The soak's own slope is reported but never judged. A limit of 0 is a real limit: any
            // growth of a node then counts.
            if (node && m_o.maxSlopeKibPerMin >= 0 && slope > m_o.maxSlopeKibPerMin)
                tooSteep = true;
            out.push_back({{"name", s.name},
                           {"pid", s.pid},
                           {"samples", s.samples.size()},
                           {"fitSamples", fit.size()},
                           {"fitFromS", m_o.warmup},
                           {"fitToS", m_o.seconds},
                           {"slopeKiBPerMin", slope},
                           {"cpuPercentInFit", cpuPercent},
                           {"connectionsInFit", connections},
                           {"roomsInFit", rooms},
                           {"firstKiB", s.samples.empty() ? -1 : s.samples.front().kib},
                           {"atWarmupKiB", window.empty() ? -1 : window.front()->kib},
                           {"atStopKiB", window.empty() ? -1 : window.back()->kib},
                           {"peakKiB", peak},
                           {"lastKiB", s.samples.empty() ? -1 : s.samples.back().kib}});
        }
        return out;
    }

    // Rows are grouped by process and run in time order within each group; -1 stands for a figure
    // that was not available.
    void writeSamples() const {
        if (m_o.samplesFile.empty())
            return;
        std::ofstream out(m_o.samplesFile);
        out << "t_s,process,rss_kib,cpu_s,connections,rooms\n";
        for (const auto& s : m_series)
            for (const auto& x : s.samples)
                out << x.t << "," << s.name << "," << x.kib << "," << x.cpu << "," << x.connections << ","
                    << x.rooms << "\n";
    }

    int report() {
        writeSamples();
        bool tooSteep = false;
        const auto mem = memory(tooSteep);
        Tally& t = m_tally;
        // The codes, sentences and join times in the tally are guarded by this mutex. It is held
        // while faults() runs, so faults() must not lock it itself.
        std::lock_guard lock(t.mutex);
        // Each check of the end adds at most one fault, whatever its extent: three players left
        // open count as 1, as do two nodes that grew too fast.
        const std::uint64_t faults =
            t.faults() + (m_clean ? 0 : 1) + (m_unclosed ? 1 : 0) + (tooSteep ? 1 : 0);
        nlohmann::json j{{"clients", m_o.clients},
                         {"nodes", m_o.nodes.size()},
                         {"seconds", m_o.seconds},
                         {"rampS", m_o.ramp},
                         {"warmupS", m_o.warmup},
                         {"boundMs", m_o.duel.boundMs},
                         {"connects", t.connects.load()},
                         {"episodes", t.episodes.load()},
                         {"asks", t.asks.load()},
                         {"noMatchThenCreate", t.noMatch.load()},
                         {"toldWhy", t.toldByCode},
                         {"fullRooms", t.fullRooms.load()},
                         {"duels", t.duels.load()},
                         {"claimsWon", t.claimsWon.load()},
                         {"claimsRefused", t.claimsRefused.load()},
                         {"chatLines", t.chatLines.load()},
                         {"notificationsChecked", t.counted.load()},
                         {"drops", t.drops.load()},
                         {"rejoins", t.rejoins.load()},
                         {"leftInactive", t.leftInactive.load()},
                         {"leftGone", t.leftGone.load()},
                         {"closedWithoutLeave", t.closedWithoutLeave.load()},
                         {"askMs", quantiles(t.askMs)},
                         {"toFullRoomMs", quantiles(t.toFullMs)},
                         {"stranded", t.stranded.load()},
                         {"unanswered", t.unanswered.load()},
                         {"lost", t.lost.load()},
                         {"outOfOrder", t.outOfOrder.load()},
                         {"dealFaults", t.dealFaults.load()},
                         {"claimFaults", t.claimFaults.load()},
                         {"doneMissing", t.doneMissing.load()},
                         {"unexpectedCloses", t.unexpectedCloses.load()},
                         {"rejoinsRefused", t.rejoinsRefused.load()},
                         {"errors", t.errors.load()},
                         {"busyAtEnd", m_busyAtEnd},
                         {"stoppedAfterS", m_stoppedAfter},
                         {"closedAfterS", m_closedAfter},
                         {"playersNotClosed", m_unclosed},
                         {"roomsGoneAfterS", m_settleSeconds},
                         {"end", m_end},
                         {"endClean", m_clean},
                         {"memory", mem},
                         {"firstFaults", t.firstFaults},
                         {"faults", faults},
                         {"verdict", faults == 0 ? "ok" : "FAULTS"}};
        if (m_o.maxSlopeKibPerMin >= 0)
            j["maxSlopeKiBPerMin"] = m_o.maxSlopeKibPerMin;
        std::cout << j.dump(2) << std::endl;
        return faults == 0 ? 0 : 1;
    }

    using Tally = nexo::soak::Tally;
    // Not changed after construction; the driver threads read the duel settings from it without a
    // lock.
    Options m_o;
    std::unique_ptr<nexo::TransportPool> m_pool;
    Tally m_tally;
    std::vector<std::unique_ptr<Driver>> m_drivers;
    // Written by run() alone; the drivers only load it.
    std::atomic<Stage> m_stage{Stage::Run};
    std::mutex m_busyMutex;
    // Phase name to number of players still busy at Finish. Drivers add to it under m_busyMutex.
    std::map<std::string, int> m_busyAtEnd;
    std::vector<Series> m_series;
    Clock::time_point m_start{};
    Clock::time_point m_nextSample{};
    Clock::time_point m_nextProgress{};
    Clock::time_point m_nextEndCheck{};
    double m_stoppedAfter = 0, m_closedAfter = 0, m_settleSeconds = 0;
    int m_unclosed = 0;
    bool m_clean = false;
    nlohmann::json m_end;
};

} // namespace

// ---- main -------------------------------------------------------------------------------------
int main(int argc, char** argv) {
    Options o;
    auto& d = o.duel;
    CLI::App app{"nexo-soak: players joining, dueling and leaving over several nodes, checked"};
    // A later option wins: scripts/soak-cluster puts its mode's options first and the caller's after.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--nodes", o.nodes, "the nodes' WebSocket addresses, ws://host:port/")
        ->delimiter(',')
        ->required();
    app.add_option("--metrics", o.metrics,
                   "the nodes' HTTP ports, host:port (rooms and connections at the end)")
        ->delimiter(',');
    app.add_option("--pids", o.pids, "the nodes' process ids (resident memory)")->delimiter(',');
    app.add_option("--redis", o.redis, "the directory's Redis, host:port (its keys at the end)");
    app.add_option("--clients", o.clients, "players (an even number: they come in pairs)");
    app.add_option("--seconds", o.seconds, "seconds during which duels are started");
    app.add_option("--ramp", o.ramp, "seconds over which the players first connect");
    app.add_option("--warmup", o.warmup, "seconds before the memory fit begins");
    app.add_option("--sample-seconds", o.sampleSeconds, "seconds between memory samples");
    app.add_option("--progress-seconds", o.progressSeconds, "seconds between progress lines on stderr");
    app.add_option("--settle-seconds", o.settleSeconds, "how long the rooms may take to go at the end");
    app.add_option("--samples", o.samplesFile, "also write every sample to this CSV file");
    app.add_option("--max-slope", o.maxSlopeKibPerMin,
                   "a node's memory slope (KiB/min) that counts as a fault");
    app.add_option("--threads", o.threads, "threads that run the players");
    app.add_option("--io-threads", o.ioThreads, "the clients' I/O threads");
    app.add_option("--countdown-ms", d.countdownMs);
    app.add_option("--cards", d.cardsToWin, "cards to win a match");
    app.add_option("--claim-min-ms", d.claimMinMs);
    app.add_option("--claim-max-ms", d.claimMaxMs);
    // Only the share of quick claims can be set here; their delay has no option and keeps its
    // default of 300 ms.
    app.add_option("--quick-claim-percent", d.quickClaimPercent, "claims sent quickly, racing the partner's");
    app.add_option("--deal-pause-ms", d.dealPauseMs);
    app.add_option("--chat-mean-ms", d.chatMeanMs);
    app.add_option("--think-min-ms", d.thinkMinMs);
    app.add_option("--think-max-ms", d.thinkMaxMs);
    app.add_option("--player-ttl-ms", d.playerTtlMs);
    app.add_option("--empty-ttl-ms", d.emptyRoomTtlMs);
    app.add_option("--drop-percent", d.dropPercent, "duels in which one member drops and rejoins");
    app.add_option("--drop-ms", d.dropForMs);
    app.add_option("--reconnect-percent", d.reconnectPercent, "duels after which a member reconnects later");
    app.add_option("--offline-min-ms", d.offlineMinMs);
    app.add_option("--offline-max-ms", d.offlineMaxMs);
    app.add_option("--bound-ms", d.boundMs, "an ask unanswered or a player alone this long is a fault");
    // On --help or a bad option the macro returns from main with CLI11's own status, before any
    // player exists.
    CLI11_PARSE(app, argc, argv);
    // Pairs are clients / 2 in whole numbers, so an odd player would be silently dropped. Status 2
    // tells a bad call from a run that found faults.
    if (o.clients < 2 || o.clients % 2) {
        std::cerr << "nexo-soak: --clients must be an even number of at least 2\n";
        return 2;
    }
    Soak soak(o);
    return soak.run();
}
