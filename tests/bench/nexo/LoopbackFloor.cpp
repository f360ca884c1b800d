// nexo_loopback_floor: what the kernel alone costs for the room service's traffic pattern over
// loopback TCP, with no protocol at all, so that nexo-server's figures at the same load can be set
// beside a floor that no server on this machine can go under.
//
//   nexo_loopback_floor serve --port P
//       One thread, epoll, non-blocking sockets with TCP_NODELAY. A connection says which room and
//       seat it is with its first record; every later record it sends is copied, as a notification
//       of 64 bytes, to both seats of its room. What a round of the loop queued for a connection
//       leaves in one send, as nexo-server does.
//   nexo_loopback_floor load --port P --rooms R --rate HZ [--seconds S] [--warmup W] [--threads T]
//                            [--server-pid PID]
//       R rooms of two connections, each connection writing HZ records a second open-loop (evenly
//       spread phases), spread over T threads with both seats of a room on one thread. Prints one
//       JSON line: writes sent and notifications received in the window, latency from the send
//       (median, p99, p99.9, max), how late the sender fell behind its schedule, the server's CPU
//       over the window and its CPU per notification.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "nexo/bench/ProcessFigures.h"
#include "tests/support/Loopback.h"

namespace {

// The load numbers a connection's writes upward from 1, so the top 32-bit value is free to mark a
// hello.
constexpr std::uint32_t kHello = 0xffffffffu;
constexpr std::size_t kWriteSize = 32;
constexpr std::size_t kNotificationSize = 64;

// A write: the room, the seat, the sender's clock at the send and a sequence number; a hello has
// the sequence kHello.
struct Record {
    std::uint32_t room;
    std::uint32_t seat;
    std::uint64_t sentNs;
    std::uint32_t sequence;
    // The four fields before it take 20 bytes, so 12 bytes of padding bring the record to 32. The
    // struct goes over the socket as raw memory in host byte order, so a change of layout changes
    // what both modes read.
    std::uint8_t pad[kWriteSize - 20];
};
static_assert(sizeof(Record) == kWriteSize);

// The monotonic clock does not jump when the wall clock is set. Only the load process reads the
// stamps: the server copies sentNs back untouched, so the two processes need not agree on a time.
std::uint64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(t.tv_nsec);
}

// Reads errno, so it must be called straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "nexo_loopback_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// Without TCP_NODELAY the kernel may hold a small record back until earlier data is acknowledged,
// and that wait would show up as latency. The flags are read first so that O_NONBLOCK is added to
// them instead of replacing them.
void makeFast(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Starts at 2 to pass the program name and the mode. The first match wins, and a name standing
// last with no value after it gives the fallback.
const char* option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// ---- the server ----

struct Peer {
    int fd = -1;
    std::uint32_t room = kHello;
    std::string in;
    // Bytes not yet taken by the socket. They survive from round to round until flush has sent
    // them.
    std::string out;
    // True while the connection stands in m_dirty, which keeps it from being listed twice.
    bool queued = false;
    // Mirrors whether EPOLLOUT is registered for the socket, so flush calls epoll_ctl only when
    // that changes.
    bool waitingForWrite = false;
};

class FloorServer {
  public:
    explicit FloorServer(int port) {
        m_epoll = epoll_create1(0);
        m_listener = zvtest::loopback::bindTo(static_cast<std::uint16_t>(port),
                                              {.backlog = 4096, .reuseAddress = true});
        if (m_listener < 0)
            fail("listen");
        fcntl(m_listener, F_SETFL, fcntl(m_listener, F_GETFL) | O_NONBLOCK);
        watch(m_listener, EPOLLIN);
    }

    [[noreturn]] void run() {
        std::printf("ready\n");
        std::fflush(stdout);
        std::vector<epoll_event> events(512);
        for (;;) {
            // Events are level-triggered: data that one recv leaves behind is reported again in
            // the next round, so serve need not drain the socket.
            const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), -1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == m_listener)
                    acceptAll();
                else
                    serve(fd, events[static_cast<std::size_t>(i)].events);
            }
            // Comes after all events of the round, so notifications from several writers to one
            // connection gather in its buffer and cost one system call.
            flush();
        }
    }

  private:
    void watch(int fd, std::uint32_t what) {
        epoll_event e{};
        e.events = what;
        e.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
    }

    void acceptAll() {
        for (;;) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            makeFast(fd);
            // Peers are indexed by descriptor. The kernel hands out the lowest free number, so the
            // vector stays about as long as the number of open connections.
            if (static_cast<std::size_t>(fd) >= m_peers.size())
                m_peers.resize(static_cast<std::size_t>(fd) + 1);
            Peer peer;
            peer.fd = fd;
            m_peers[static_cast<std::size_t>(fd)] = std::move(peer);
            watch(fd, EPOLLIN);
        }
    }

    void serve(int fd, std::uint32_t what) {
        // This reference stays valid through the whole call because only acceptAll resizes
        // m_peers, and nothing below reaches it.
        Peer& peer = m_peers[static_cast<std::size_t>(fd)];
        // The socket has room again; queueing the peer makes this round's flush send what was left
        // over.
        if (what & EPOLLOUT)
            queue(peer);
        if (!(what & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            return;
        char buffer[65536];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (got < 0 && errno == EAGAIN)
                return;
            // Closing the descriptor also takes it out of the epoll set. Resetting the slot drops
            // half-read input and unsent output, so the next connection given this number starts
            // empty.
            close(fd);
            peer = Peer{};
            return;
        }
        peer.in.append(buffer, static_cast<std::size_t>(got));
        std::size_t used = 0;
        // TCP keeps no record boundaries. With 70 bytes buffered, two records are handled and 6
        // bytes wait for the next recv; the handled part is erased once after the loop instead of
        // once per record.
        for (; peer.in.size() - used >= kWriteSize; used += kWriteSize) {
            Record r{};
            // Copied out because a position in the buffer need not be aligned for the record's
            // 64-bit field.
            std::memcpy(&r, peer.in.data() + used, kWriteSize);
            if (r.sequence == kHello)
                seat(fd, r);
            else
                notify(r);
        }
        peer.in.erase(0, used);
    }

    // A room comes into being with its first hello. The mask keeps the index inside the
    // two-element array whatever seat number arrives.
    void seat(int fd, const Record& r) {
        auto& seats = m_rooms[r.room];
        seats[r.seat & 1u] = fd;
        m_peers[static_cast<std::size_t>(fd)].room = r.room;
    }

    // Only appends to the buffers; flush does the sending. The writer is itself one of the two
    // seats, so it gets its own write back, and a record for a room without a hello is dropped.
    void notify(const Record& r) {
        const auto room = m_rooms.find(r.room);
        if (room == m_rooms.end())
            return;
        char notification[kNotificationSize] = {};
        // The record fills the first 32 bytes and zeros the rest, which is where runLoad looks for
        // the stamp.
        std::memcpy(notification, &r, kWriteSize);
        for (const int member : room->second) {
            if (member < 0)
                continue;
            Peer& peer = m_peers[static_cast<std::size_t>(member)];
            peer.out.append(notification, kNotificationSize);
            queue(peer);
        }
    }

    void queue(Peer& peer) {
        if (!peer.queued) {
            peer.queued = true;
            m_dirty.push_back(peer.fd);
        }
    }

    // One send per connection per round; what the socket would not take waits for EPOLLOUT.
    void flush() {
        for (const int fd : m_dirty) {
            Peer& peer = m_peers[static_cast<std::size_t>(fd)];
            peer.queued = false;
            // A connection can close after it was queued in the same round. Its slot has been
            // reset by then, but its descriptor is still in m_dirty and must be passed over.
            if (peer.fd < 0 || peer.out.empty())
                continue;
            const ssize_t sent = send(fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL);
            if (sent > 0)
                peer.out.erase(0, static_cast<std::size_t>(sent));
            // A partial or refused send leaves bytes behind, and only then is EPOLLOUT wanted.
            // Left on with nothing to send, it would be reported in every round and keep the loop
            // from sleeping.
            const bool wantWrite = !peer.out.empty();
            if (wantWrite != peer.waitingForWrite) {
                epoll_event e{};
                e.events = EPOLLIN | (wantWrite ? EPOLLOUT : 0u);
                e.data.fd = fd;
                epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &e);
                peer.waitingForWrite = wantWrite;
            }
        }
        m_dirty.clear();
    }

    int m_epoll = -1;
    int m_listener = -1;
    std::vector<Peer> m_peers;
    std::vector<int> m_dirty;
    std::unordered_map<std::uint32_t, std::array<int, 2>> m_rooms;
};

// ---- the load ----

struct LoadSettings {
    int port = 0;
    int rooms = 1000;
    double rate = 10;
    double seconds = 10;
    double warmup = 1;
    int threads = 4;
};

struct Connection {
    int fd = -1;
    std::uint32_t room = 0;
    std::uint32_t seat = 0;
    std::uint32_t sequence = 0;
    // When the next write is due by the schedule, not when the last one left.
    std::uint64_t nextNs = 0;
    std::string in;
};

// Each load thread fills its own, without locks; load merges them after the joins.
struct ThreadResult {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    std::uint64_t maxLagNs = 0;
    std::vector<std::uint32_t> latencyUs10; // tenths of a microsecond, window only
};

int connectTo(int port) {
    const int fd = zvtest::loopback::connectTo(static_cast<std::uint16_t>(port));
    if (fd < 0)
        fail("connect");
    makeFast(fd);
    return fd;
}

// Retries at once when the socket buffer is full, so the thread neither sends nor receives for its
// other connections until the whole record is out.
void sendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN)
            continue;
        if (n <= 0)
            fail("send");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Runs rooms first to first + count - 1 on one thread, sending and receiving in turn. All threads
// share the same start and window times, so their results can be added up.
void runLoad(const LoadSettings& s, int first, int count, std::uint64_t startNs, std::uint64_t windowFromNs,
             std::uint64_t windowToNs, ThreadResult& result) {
    const int epoll = epoll_create1(0);
    std::vector<Connection> connections;
    const auto period = static_cast<std::uint64_t>(1e9 / s.rate);
    const auto total = static_cast<std::uint64_t>(s.rooms) * 2;
    for (int room = first; room < first + count; ++room)
        for (std::uint32_t seat = 0; seat < 2; ++seat) {
            Connection c;
            c.fd = connectTo(s.port);
            c.room = static_cast<std::uint32_t>(room);
            c.seat = seat;
            const std::uint64_t index = static_cast<std::uint64_t>(room) * 2 + seat;
            // Multiplies before dividing so that the step is not rounded first. With 1000 rooms at
            // 10 Hz the period is 100,000,000 ns over 2000 connections, so index 1 starts 50,000
            // ns after index 0 and the last one 99.95 ms after it.
            c.nextNs = startNs + period * index / total; // phases spread evenly over all connections
            Record hello{};
            hello.room = c.room;
            hello.seat = seat;
            hello.sequence = kHello;
            sendAll(c.fd, &hello, sizeof hello);
            connections.push_back(std::move(c));
        }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        epoll_event e{};
        e.events = EPOLLIN;
        // Events carry the index into connections, which no longer changes from here on.
        e.data.u64 = i;
        epoll_ctl(epoll, EPOLL_CTL_ADD, connections[i].fd, &e);
    }
    // Sends are due in order of their phase, so a cursor walks the connections round and round.
    std::vector<std::size_t> order(connections.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // All connections share one period, so this order holds for every later round: the one just
    // sent becomes the last one due.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return connections[a].nextNs < connections[b].nextNs; });
    std::size_t cursor = 0;
    std::vector<epoll_event> events(256);
    char buffer[65536];
    for (;;) {
        std::uint64_t now = nowNs();
        // Half a second beyond the window gives notifications of the last writes time to arrive
        // and be counted.
        if (now >= windowToNs + 500000000ull)
            break;
        while (!order.empty()) {
            Connection& c = connections[order[cursor]];
            // The cursor stands at the earliest due time, so if that one is not due, or lies past
            // the window, the others are too.
            if (c.nextNs > now || c.nextNs >= windowToNs)
                break;
            result.maxLagNs = std::max(result.maxLagNs, c.nextNs >= windowFromNs ? now - c.nextNs : 0);
            Record r{};
            r.room = c.room;
            r.seat = c.seat;
            r.sequence = ++c.sequence;
            // The clock was read once before this inner loop, so all writes of one pass carry the
            // same stamp, and the lag is measured against it.
            r.sentNs = now;
            sendAll(c.fd, &r, sizeof r);
            // Counted by the moment it left, as its notifications are, so that a write that was
            // due just before the window's end but left after it counts on neither side.
            if (now >= windowFromNs && now < windowToNs)
                ++result.sent;
            // Steps from the due time, not from now, which keeps the load open-loop: a write due
            // at 100 ms but sent at 130 ms is followed by one due at 200 ms, not 230 ms.
            c.nextNs += period;
            cursor = (cursor + 1) % order.size();
        }
        const std::uint64_t due = order.empty() ? now + 1000000 : connections[order[cursor]].nextNs;
        timespec wait{};
        // A due time already past leaves the wait at zero, so the call below only polls.
        if (due > now) {
            wait.tv_sec = static_cast<time_t>((due - now) / 1000000000ull);
            wait.tv_nsec = static_cast<long>((due - now) % 1000000000ull);
        }
        // Takes its timeout in nanoseconds; epoll_wait has only milliseconds, too coarse for
        // phases that lie microseconds apart.
        const int n = epoll_pwait2(epoll, events.data(), static_cast<int>(events.size()), &wait, nullptr);
        // Read again after the wait, as the arrival time for everything received in this batch.
        now = nowNs();
        for (int i = 0; i < n; ++i) {
            Connection& c = connections[events[static_cast<std::size_t>(i)].data.u64];
            const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                continue;
            c.in.append(buffer, static_cast<std::size_t>(got));
            std::size_t used = 0;
            for (; c.in.size() - used >= kNotificationSize; used += kNotificationSize) {
                Record r{};
                std::memcpy(&r, c.in.data() + used, kWriteSize);
                // The window is judged by the send time, the same test as for result.sent, so a
                // late arrival still counts. The continue still steps past the notification, as
                // the loop header advances used.
                if (r.sentNs < windowFromNs || r.sentNs >= windowToNs)
                    continue;
                ++result.received;
                // Dividing nanoseconds by 100 gives tenths of a microsecond. The cap, about 429
                // seconds, stops a longer delay from wrapping to a small number.
                result.latencyUs10.push_back(
                    static_cast<std::uint32_t>(std::min<std::uint64_t>((now - r.sentNs) / 100, 0xffffffffu)));
            }
            c.in.erase(0, used);
        }
    }
    for (const Connection& c : connections)
        close(c.fd);
    close(epoll);
}

double cpuSeconds(int pid) {
    // A reading that cannot be had counts as 0.
    return nexo::tools::processCpuSeconds(pid).value_or(0);
}

// Reorders the vector instead of sorting it in full, which does not disturb later calls. The index
// is rounded down: with 5 values, 0.5 picks index 2 and 0.99 picks index 3.
double percentile(std::vector<std::uint32_t>& v, double p) {
    if (v.empty())
        return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 10000.0; // tenths of a microsecond → milliseconds
}

int load(int argc, char** argv) {
    LoadSettings s;
    s.port = std::atoi(option(argc, argv, "--port", "0"));
    s.rooms = std::atoi(option(argc, argv, "--rooms", "1000"));
    s.rate = std::atof(option(argc, argv, "--rate", "10"));
    s.seconds = std::atof(option(argc, argv, "--seconds", "10"));
    s.warmup = std::atof(option(argc, argv, "--warmup", "1"));
    // At least one thread, since the split of the rooms divides by this number.
    s.threads = std::max(1, std::atoi(option(argc, argv, "--threads", "4")));
    const int serverPid = std::atoi(option(argc, argv, "--server-pid", "0"));
    if (s.port <= 0 || s.rooms <= 0 || s.rate <= 0 || s.seconds <= 0) {
        std::fprintf(stderr, "usage: nexo_loopback_floor load --port P --rooms R --rate HZ [--seconds S] "
                             "[--warmup W] [--threads T] [--server-pid PID]\n");
        return 2;
    }
    // Connecting 2,000 sockets takes a moment: the schedule starts after it.
    const std::uint64_t startNs = nowNs() + 1000000000ull;
    const std::uint64_t fromNs = startNs + static_cast<std::uint64_t>(s.warmup * 1e9);
    const std::uint64_t toNs = fromNs + static_cast<std::uint64_t>(s.seconds * 1e9);
    // Sized before the threads start and not resized afterwards, because each thread holds a
    // reference to its element.
    std::vector<ThreadResult> results(static_cast<std::size_t>(s.threads));
    std::vector<std::thread> threads;
    // Rounded up so that no room is left over. 5 rooms on 4 threads give 2 each: the threads get
    // 2, 2 and 1, and the fourth has a count of -1 and is not started.
    const int per = (s.rooms + s.threads - 1) / s.threads;
    for (int t = 0; t < s.threads; ++t) {
        const int first = t * per;
        const int count = std::min(per, s.rooms - first);
        if (count > 0)
            threads.emplace_back(runLoad, std::cref(s), first, count, startNs, fromNs, toNs,
                                 std::ref(results[static_cast<std::size_t>(t)]));
    }
    // The server's CPU over the window.
    while (nowNs() < fromNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cpuFrom = cpuSeconds(serverPid);
    while (nowNs() < toNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cpuTo = cpuSeconds(serverPid);
    // The threads hold references to the settings and the results, and the results may be read
    // only once all have ended.
    for (auto& t : threads)
        t.join();
    ThreadResult all;
    for (auto& r : results) {
        all.sent += r.sent;
        all.received += r.received;
        all.maxLagNs = std::max(all.maxLagNs, r.maxLagNs);
        all.latencyUs10.insert(all.latencyUs10.end(), r.latencyUs10.begin(), r.latencyUs10.end());
    }
    const double cpu = cpuTo - cpuFrom;
    // Two writers per room: 1000 rooms at 10 Hz for 10 seconds ask for 200,000 writes. Each write
    // should come back twice, so delivered divides by twice the writes sent and is 1 when nothing
    // is missing.
    const double expected = static_cast<double>(s.rooms) * 2 * s.rate * s.seconds;
    std::printf(
        "{\"server\":\"loopback-floor\",\"rooms\":%d,\"rate\":%g,\"seconds\":%g,\"writesPerSecond\":%.0f,"
        "\"sentOfAsked\":%.4f,\"delivered\":%.4f,\"maxSendLagMs\":%.3f,\"medianMs\":%.3f,\"p99Ms\":%.3f,"
        "\"p999Ms\":%.3f,\"maxMs\":%.3f,\"serverCpu\":%.3f,\"cpuPerNotificationUs\":%.2f}\n",
        s.rooms, s.rate, s.seconds, static_cast<double>(all.sent) / s.seconds,
        static_cast<double>(all.sent) / expected,
        all.sent ? static_cast<double>(all.received) / (2.0 * static_cast<double>(all.sent)) : 0.0,
        static_cast<double>(all.maxLagNs) / 1e6, percentile(all.latencyUs10, 0.5),
        percentile(all.latencyUs10, 0.99), percentile(all.latencyUs10, 0.999),
        percentile(all.latencyUs10, 1.0), cpu / s.seconds,
        all.received ? cpu / static_cast<double>(all.received) * 1e6 : 0.0);
    return 0;
}

} // namespace

// Exits with 2 for wrong usage, while fail exits with 1 when a system call goes wrong.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve") {
        const int port = std::atoi(option(argc, argv, "--port", "0"));
        if (port <= 0) {
            std::fprintf(stderr, "usage: nexo_loopback_floor serve --port P\n");
            return 2;
        }
        // Does not return, so the serve mode cannot run on into the checks below.
        FloorServer(port).run();
    }
    if (mode == "load")
        return load(argc, argv);
    std::fprintf(stderr, "usage: nexo_loopback_floor serve|load ... (see the top of LoopbackFloor.cpp)\n");
    return 2;
}
