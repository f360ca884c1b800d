#pragma once
// Fixtures for tests against a real nexo-server on loopback: the server as a child process on a
// free port, a recording client, a raw protocol connection, a minimal HTTP GET and a stand-in
// HTTP server. Every wait has a generous deadline and polls; nothing sleeps and hopes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nexo/client/Client.h"
#include "nexo/client/Transport.h"
#include "nexo/protocol/Codec.h"
#include "tests/support/Loopback.h"

namespace nexotest {

using namespace std::chrono_literals;
// The default deadline of the waits below. A wait returns as soon as its condition holds, so the
// full minute is spent only when a test is about to fail.
constexpr auto longWait = std::chrono::seconds(60);

// A property value the duel writes as a 32-bit integer.
inline int intOf(const nexo::Value& v) {
    return std::get<std::int32_t>(v);
}

// Calls done() about once a millisecond on the caller's thread, so done() may itself do work, such
// as polling a client.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = longWait) {
    // The steady clock keeps the deadline right when the system time is changed during a test.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last look after the deadline: the condition may have come true during the final sleep,
    // and with a timeout of 0 this is the only call of done().
    return done();
}

// ---- the server as a child process ----------------------------------------------------------
class ServerProcess {
  public:
    // Starts nexo-server on free ports with the given extra TOML lines; with `maxDescriptors`, the
    // server runs under that RLIMIT_NOFILE.
    // With `netns`, the server runs in that network namespace (made by `ip netns add`) and listens
    // on `host`.
    explicit ServerProcess(const std::string& extraConfig = "", int maxDescriptors = 0,
                           const std::string& netns = "", const std::string& host = "127.0.0.1")
        : m_host(host) {
        const std::string dir = ::testing::TempDir();
        // The process id keeps test processes apart and the counter keeps apart the servers of one
        // process, so no two of them share a config or a log.
        const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(s_counter++);
        m_configPath = dir + "/nexo_" + tag + ".toml";
        m_logPath = dir + "/nexo_" + tag + ".log";
        std::ofstream(m_configPath) << "listen = \"" << host << ":0\"\nhttp = \"127.0.0.1:0\"\n"
                                    << extraConfig << "\n";
        // Carries the child's stdout, from which the ports are read. When no pipe can be made,
        // nothing is started: m_pid stays -1 and ok() is false.
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            // The server's stderr goes to a file, which log() can read while the server still
            // runs.
            const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, 2);
            ::close(out[0]);
            // Done after the fork, so only the child changes its namespace and the test stays
            // where it was. A failure exits with 126 before any ready line, which leaves ok()
            // false.
            if (!netns.empty()) {
                const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY);
                if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                    ::_exit(126);
            }
            if (maxDescriptors > 0) {
                // Soft and hard limit are the same, so a server without privileges cannot raise
                // its own limit again.
                const rlimit limit{static_cast<rlim_t>(maxDescriptors), static_cast<rlim_t>(maxDescriptors)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::execl(NEXO_SERVER_PATH, NEXO_SERVER_PATH, "--config", m_configPath.c_str(), (char*)nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line names the ports: "nexo-server ready port=N http=M".
        FILE* f = ::fdopen(out[0], "r");
        // The read blocks until the ready line is there. The parent has closed its copy of the
        // write end, so a child that dies early gives end of file instead of a hang, and the ports
        // stay 0. The line "nexo-server ready port=41000 http=41001" sets m_port to 41000 and
        // m_httpPort to 41001.
        char line[256] = {0};
        if (f && std::fgets(line, sizeof line, f))
            std::sscanf(line, "nexo-server ready port=%hu http=%hu", &m_port, &m_httpPort);
        // Kept open while the server runs: with the read end closed, a later write to its stdout
        // would meet a broken pipe.
        m_stdout = f;
    }

    ~ServerProcess() { stop(); }

    // SIGTERM and wait; returns the exit status (0 is a clean shutdown).
    int stop() {
        // Nothing to stop: the server never started, or an earlier stop() or exited() has already
        // collected it. The status saved then is returned, so calling this twice, as the
        // destructor may, does no harm.
        if (m_pid <= 0)
            return m_status;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Once waited for, the process id may be given to another process, so it is forgotten here
        // and no later signal can go to it.
        m_pid = -1;
        // A normal exit gives its own code, a death by signal 128 plus the signal's number, as
        // shells do: exit(3) gives 3, SIGKILL (9) gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (m_stdout)
            std::fclose(m_stdout);
        m_stdout = nullptr;
        return m_status;
    }

    // SIGTERM without waiting (a drain goes on meanwhile); exited() then tells when it is over.
    void terminate() {
        // The check matters: kill() with -1 would signal every process the test is allowed to
        // signal.
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    // Also collects the child, as stop() does: the first call that finds it gone stores the
    // status, and status() is meaningful from then on.
    bool exited() {
        if (m_pid <= 0)
            return true;
        int status = 0;
        // With WNOHANG the answer is 0 while the child still runs, so the test is not blocked.
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (m_stdout)
            std::fclose(m_stdout);
        m_stdout = nullptr;
        return true;
    }
    int status() const { return m_status; }

    // Tells whether the ready line was read. The port is kept after stop(), so this says nothing
    // about the server still running.
    bool ok() const { return m_port != 0; }
    pid_t pid() const { return m_pid; }
    std::uint16_t port() const { return m_port; }
    std::uint16_t httpPort() const { return m_httpPort; }
    std::string url() const { return "ws://" + m_host + ":" + std::to_string(m_port) + "/"; }
    std::string log() const {
        std::ifstream in(m_logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    static inline int s_counter = 0;
    std::string m_host;
    pid_t m_pid = -1;
    // Stays -1 until the child has been waited for.
    int m_status = -1;
    FILE* m_stdout = nullptr;
    std::uint16_t m_port = 0;
    std::uint16_t m_httpPort = 0;
    std::string m_configPath;
    std::string m_logPath;
};

// The sanitizer build: its runtime keeps freed memory resident for a while (ASan's quarantine),
// so resident-memory ceilings say nothing there, and its checks open descriptors of their own
// (UBSan's type check tests memory through a pipe), so it cannot be run out of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

// The resident memory of a process in KiB (VmRSS), or -1.
inline long residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // Comparing rfind at position 0 tests for a prefix. From "VmRSS:     5120 kB" the six
    // characters of the label are cut, and stol skips the blanks and stops before the unit, giving
    // 5120. A process that is gone has no such file, and the loop ends without a match.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A TCP connection to 127.0.0.1:port with a send timeout, so that no write blocks a test for ever;
// -1 when it cannot connect.
inline int connectLoopback(std::uint16_t port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const sockaddr_in addr = zvtest::loopback::address(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the whole test process. A send timeout counts as a failure too.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sends a WebSocket upgrade and reads the answer's head; true for a 101.
inline bool upgradeRaw(int fd) {
    if (!sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"))
        return false;
    std::string head;
    char c;
    // One byte at a time, so that nothing after the blank line is taken: a frame the server sends
    // right behind its answer stays in the socket for the caller. A close or a read timeout ends
    // the loop, and an incomplete head is judged by what came.
    while (head.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1)
        head.push_back(c);
    return head.rfind("HTTP/1.1 101", 0) == 0;
}

// One masked client frame (mask key 0, so the payload goes as it is) of up to 125 bytes.
inline std::string maskedFrame(std::uint8_t opcode, const std::string& payload) {
    std::string f;
    // The high bit here marks the final fragment, in the next byte it marks the frame as masked.
    // Opcode 1 with 5 bytes of payload gives 0x81 0x85, four bytes of key and the payload, 11
    // bytes in all. Above 125 the length field would take on another meaning, hence the limit.
    f.push_back(static_cast<char>(0x80 | opcode));
    f.push_back(static_cast<char>(0x80 | payload.size()));
    f.append(4, '\0');
    return f + payload;
}

// ---- minimal HTTP ---------------------------------------------------------------------------
// Sends `request` as it is and reads the answer to the end, giving up after 2 s without a byte;
// empty when nothing came.
inline std::string httpExchange(std::uint16_t port, const std::string& request) {
    const int fd = connectLoopback(port);
    if (fd < 0)
        return {};
    std::string response;
    if (sendAll(fd, request)) {
        char buf[4096];
        // A close by the server and a timeout both end the loop, so an answer cut short is
        // returned as far as it came.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            response.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return response;
}

inline std::string httpGet(std::uint16_t port, const std::string& path) {
    const int fd = zvtest::loopback::connectTo(port);
    if (fd < 0)
        return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    std::string response;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        response.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return response;
}

// The value of one Prometheus sample line, or -1.
inline double metric(std::uint16_t httpPort, const std::string& name) {
    // Fetched anew on each call, so it can be polled inside waitUntil.
    const std::string text = httpGet(httpPort, "/metrics");
    std::istringstream in(text);
    // The blank after the name keeps longer names out: asked for "a", the line "a 3" gives 3,
    // while "a_b 7" and "# HELP a" do not match. A sample with labels is found only when `name`
    // includes them as printed. A failed fetch gives -1 as well.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + " ", 0) == 0)
            return std::stod(line.substr(name.size() + 1));
    return -1;
}

// A one-route HTTP server on a free loopback port: answers each request with handler(target).
class StandInHttp {
  public:
    explicit StandInHttp(std::function<std::pair<int, std::string>(const std::string&)> handler)
        : m_handler(std::move(handler)) {
        m_fd = zvtest::loopback::bindTo(0);
        m_port = zvtest::loopback::portOf(m_fd);
        m_thread = std::thread([this] { serve(); });
    }
    ~StandInHttp() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    std::uint16_t port() const { return m_port; }
    std::vector<std::string> targets() {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

  private:
    // Takes one connection at a time: a slow handler holds back the requests behind it.
    void serve() {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            std::string request;
            char buf[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            const auto sp1 = request.find(' ');
            const auto sp2 = request.find(' ', sp1 + 1);
            // For "GET /a?b=1 HTTP/1.1" the blanks are at 3 and 10, so the target is the 6
            // characters "/a?b=1". A request without a blank gives an empty target, which is still
            // recorded and handed to the handler.
            const std::string target = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
            {
                // Recorded before the answer is sent, so a client that has its answer will find
                // the target in targets(). The lock is released before the handler runs, which may
                // therefore call targets() itself.
                std::lock_guard lock(m_mutex);
                m_targets.push_back(target);
            }
            auto [status, body] = m_handler(target);
            const std::string response =
                "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)!::write(c, response.data(), response.size());
            ::close(c);
        }
    }
    std::function<std::pair<int, std::string>(const std::string&)> m_handler;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_targets;
};

// ---- a recording client ---------------------------------------------------------------------
struct Recorded {
    // The defaults let a callback name only what it has. For a kind that carries no error code,
    // `code` is just the default and means nothing.
    Recorded(std::string k, std::int32_t a = 0, nexo::PropertyList p = {}, bool f = false, std::string t = {},
             nexo::ErrorCode c = nexo::ErrorCode::BadMessage)
        : kind(std::move(k)), actor(a), props(std::move(p)), flag(f), text(std::move(t)), code(c) {}
    std::string kind; // "connected", "joined", "joinFailed", "createFailed", "rejoinFailed", "left",
                      // "entered", "playerLeft", "master", "room", "player", "flags", "error", "disconnected"
    std::int32_t actor = 0;
    // `actor` is 0 when the event names nobody. `flag` is "inactive" for "playerLeft" and "open
    // and visible" for "flags"; `text` holds a nickname, an error message or the cause of a
    // disconnect.
    nexo::PropertyList props;
    bool flag = false;
    std::string text;
    nexo::ErrorCode code = nexo::ErrorCode::BadMessage;
};

// Turns the callbacks into a list in order of arrival, which the test reads through count() and
// last(). The list has no lock; the pump functions poll and check it on one thread.
class TestClient : public nexo::ClientListener {
  public:
    TestClient(const std::string& url, const std::string& nickname)
        : TestClient(nexo::ClientSettings{url}, nickname) {}
    TestClient(nexo::ClientSettings settings, const std::string& nickname) : client(std::move(settings)) {
        client.setNickname(nickname);
        client.setAppVersion("0.1.5");
        client.addListener(this);
    }
    // The listener is removed before any member goes: `events` is declared after `client` and so
    // is destroyed first, and no callback may reach it then.
    ~TestClient() override { client.removeListener(this); }

    nexo::Client client;
    std::vector<Recorded> events;
    // Optional reaction inside the join-random failure (the lobby creates its room there).
    std::function<void()> onJoinRandomFailure;

    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = longWait) {
        return waitUntil(
            [&] {
                // Polled before each check, so done() sees what this turn brought in.
                client.poll();
                return done();
            },
            timeout);
    }
    std::size_t count(const std::string& kind) const {
        std::size_t n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }
    // The newest event of that kind, or null. The pointer goes into `events` and is not to be kept
    // across a poll, since a new event can move the vector's elements.
    const Recorded* last(const std::string& kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    bool connectNow() {
        if (!client.connect())
            return false;
        // Waiting for Disconnected as well ends a refused connection at once instead of after the
        // full deadline; the second test of the state then tells success from failure.
        return pumpUntil([&] {
                   return client.state() == nexo::ClientState::ConnectedToMaster ||
                          client.state() == nexo::ClientState::Disconnected;
               }) &&
               client.state() == nexo::ClientState::ConnectedToMaster;
    }
    // Only for a client that is in a room: the pointer is not checked.
    const nexo::RoomView& room() const { return *client.currentRoom(); }

    void onConnectedToMaster() override { events.push_back({"connected"}); }
    void onDisconnected(const std::string& cause) override {
        events.push_back({"disconnected", 0, {}, false, cause});
    }
    void onJoinedRoom() override { events.push_back({"joined"}); }
    void onJoinRandomFailed(nexo::ErrorCode code, const std::string& m) override {
        // Recorded before the reaction runs, so "joinFailed" stands ahead of whatever the reaction
        // adds.
        events.push_back({"joinFailed", 0, {}, false, m, code});
        if (onJoinRandomFailure)
            onJoinRandomFailure();
    }
    void onCreateRoomFailed(nexo::ErrorCode code, const std::string& m) override {
        events.push_back({"createFailed", 0, {}, false, m, code});
    }
    void onJoinRoomFailed(nexo::ErrorCode code, const std::string& m) override {
        events.push_back({"rejoinFailed", 0, {}, false, m, code});
    }
    void onLeftRoom() override { events.push_back({"left"}); }
    void onPlayerEntered(const nexo::Member& m) override {
        events.push_back({"entered", m.actor, {}, false, m.nickname});
    }
    void onPlayerLeft(const nexo::Member& m, bool inactive) override {
        events.push_back({"playerLeft", m.actor, {}, inactive, m.nickname});
    }
    void onMasterClientSwitched(const nexo::Member* m) override {
        // A null member, meaning no master, is recorded as actor 0.
        events.push_back({"master", m ? m->actor : 0});
    }
    void onRoomPropertiesChanged(const nexo::PropertyList& p) override { events.push_back({"room", 0, p}); }
    void onPlayerPropertiesChanged(const nexo::Member& m, const nexo::PropertyList& p) override {
        events.push_back({"player", m.actor, p});
    }
    void onRoomFlagsChanged(bool open, bool visible) override {
        events.push_back({"flags", 0, {}, open && visible});
    }
    void onError(nexo::ErrorCode code, const std::string& m) override {
        events.push_back({"error", 0, {}, false, m, code});
    }
};

// The fee is a room property and is also listed for the lobby, under the same key that
// joinOrCreate searches by.
inline nexo::RoomOptions duelOptions(std::int32_t fee, std::int32_t playerTtlMs = 5000,
                                     std::int32_t emptyTtlMs = 60000) {
    nexo::RoomOptions o;
    o.maxPlayers = 2;
    o.properties = {{"WinCoins", fee}};
    o.lobbyProperties = {"WinCoins"};
    o.playerTtlMs = playerTtlMs;
    o.emptyRoomTtlMs = emptyTtlMs;
    return o;
}

// The lobby's way into a room: join random by fee, create when that fails.
inline bool joinOrCreate(TestClient& c, std::int32_t fee, nexo::RoomOptions options) {
    // The reaction stays set after this function returns, so it holds its own copy of the options;
    // `c` is held by reference. `fee` steers only the search: a created room takes its fee from
    // `options`.
    c.onJoinRandomFailure = [&c, options] { c.client.createRoom(options); };
    if (!c.client.joinRandom({{"WinCoins", fee}}, 2))
        return false;
    return c.pumpUntil([&] { return c.client.inRoom() || c.count("createFailed") > 0; }) && c.client.inRoom();
}

// Polls each client in turn before done() is asked, so clients that wait for one another all make
// progress on one thread.
inline bool pumpAll(const std::vector<TestClient*>& clients, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = longWait) {
    return waitUntil(
        [&] {
            for (auto* c : clients)
                c->client.poll();
            return done();
        },
        timeout);
}

// ---- a raw protocol connection --------------------------------------------------------------
// Speaks the wire format directly, to send what the client library never would.
class RawConnection {
  public:
    explicit RawConnection(const std::string& url) {
        nexo::TransportCallbacks callbacks;
        callbacks.onOpen = [this] { set([&] { m_open = true; }); };
        callbacks.onFrame = [this](std::string&& frame) {
            auto events = nexo::decodeEvents(frame);
            set([&] {
                if (events.ok())
                    for (auto& e : events.value())
                        m_events.push_back(std::move(e));
            });
        };
        callbacks.onClosed = [this](const std::string& reason) {
            set([&] {
                m_closed = true;
                m_reason = reason;
            });
        };
        m_transport = nexo::makeTransport(std::move(callbacks));
        m_transport->open(url, {});
    }
    void send(const nexo::Request& r) {
        std::string frame;
        nexo::encodeRequest(r, frame);
        m_transport->send(std::move(frame));
    }
    void sendBytes(std::string bytes) { m_transport->send(std::move(bytes)); }
    template <typename E> bool waitFor(std::function<bool(const E&)> match = nullptr) {
        return waitUntil([&] { return find<E>(match) != nullptr; });
    }
    template <typename E> const E* find(std::function<bool(const E&)> match = nullptr) {
        std::lock_guard lock(m_mutex);
        for (auto& e : m_events)
            if (auto* x = std::get_if<E>(&e); x && (!match || match(*x)))
                return x;
        return nullptr;
    }
    bool waitClosed() {
        return waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return m_closed;
        });
    }
    bool closed() {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }
    bool waitOpen() {
        return waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return m_open || m_closed;
        });
    }
    std::string reason() {
        std::lock_guard lock(m_mutex);
        return m_reason;
    }
    bool connectAsGuest(const std::string& name) {
        send(nexo::ConnectRequest{"0.1.5", name, name, nexo::AuthType::Guest, {}});
        return waitFor<nexo::ConnectedEvent>();
    }

  private:
    template <typename F> void set(F f) {
        std::lock_guard lock(m_mutex);
        f();
    }
    std::mutex m_mutex;
    std::vector<nexo::Event> m_events;
    bool m_open = false;
    bool m_closed = false;
    std::string m_reason;
    // Declared last and so destroyed first, while the mutex and the events its callbacks use still
    // exist.
    std::unique_ptr<nexo::Transport> m_transport;
};

// ---- a relay that can freeze and kill a client's connection --------------------------------
// Passes bytes between clients and the server on loopback. freeze() stops passing what the server
// sends (the client looks like a process that stopped reading: the server's writes pile up in
// the kernel's buffers), kill() resets both ends of every connection open now, as the death of
// that process would. Connections made afterwards are relayed as usual.
class Relay {
  public:
    explicit Relay(std::uint16_t serverPort) : m_serverPort(serverPort) {
        m_listen = zvtest::loopback::bindTo(0);
        m_port = zvtest::loopback::portOf(m_listen);
        m_thread = std::thread([this] { serve(); });
    }
    ~Relay() {
        m_stop = true;
        m_thread.join();
        kill();
        ::close(m_listen);
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port) + "/"; }
    // Returns once the relay's loop has stopped passing the server's bytes.
    void freeze() {
        m_frozen = true;
        const auto round = m_rounds.load();
        waitUntil([&] { return m_rounds.load() >= round + 2; });
    }
    void kill() {
        std::lock_guard lock(m_mutex);
        for (auto& [client, server] : m_pairs) {
            reset(client);
            reset(server);
        }
        m_pairs.clear();
        m_frozen = false;
    }

  private:
    static void reset(int fd) {
        linger hard{1, 0}; // close with a reset, not a goodbye
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
    }
    int dialServer() const { return zvtest::loopback::connectTo(m_serverPort); }
    static bool pass(int from, int to) {
        char buf[16384];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0)
            return false;
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = ::send(to, buf + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            sent += w;
        }
        return true;
    }
    void serve() {
        while (!m_stop) {
            ++m_rounds;
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            {
                std::lock_guard lock(m_mutex);
                for (auto& [client, server] : m_pairs) {
                    fds.push_back({client, POLLIN, 0});
                    fds.push_back({server, static_cast<short>(m_frozen ? 0 : POLLIN), 0});
                }
            }
            if (::poll(fds.data(), fds.size(), 10) <= 0)
                continue;
            std::lock_guard lock(m_mutex);
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                const int server = client >= 0 ? dialServer() : -1;
                if (server >= 0)
                    m_pairs.emplace_back(client, server);
                else if (client >= 0)
                    ::close(client);
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto it = std::find_if(m_pairs.begin(), m_pairs.end(), [&](const auto& p) {
                    return p.first == fds[i].fd || p.second == fds[i].fd;
                });
                if (it == m_pairs.end())
                    continue; // killed meanwhile
                const bool fromClient = it->first == fds[i].fd;
                if (!pass(fds[i].fd, fromClient ? it->second : it->first)) {
                    ::close(it->first);
                    ::close(it->second);
                    m_pairs.erase(it);
                }
            }
        }
    }
    std::uint16_t m_serverPort;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_frozen{false};
    std::atomic<std::uint64_t> m_rounds{0};
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_pairs; // client side, server side
    std::thread m_thread;
};

} // namespace nexotest
