#pragma once
// The room service in memory, for scene tests: the real sessions and rooms of nexo_server_core,
// reached by real clients (nexo::Client, so also the game's NexoRoomClient) over connections in
// memory, all on one clock the test moves by hand. No sockets, no threads, no Boost.
//
// Time: `now()`, in seconds, is the service's clock and every client's local clock; nothing moves
// it but advance(). Everything sent travels for `latency` seconds one way and arrives in the first
// advance() that reaches its time, in the order it was sent; what the service does with it
// leaves at that moment, and so on until nothing more is due. With no latency a request and its
// answer both arrive in the next advance(), never inside the call that sent it. A client hears of
// what arrived only in its poll() (the engine's completion step, for a NexoRoomClient).
//
// A connection is a WebSocket session without the WebSocket: the client's first frame goes with
// its opening, a close from either side is answered by the other one latency later. Each client
// connects through a link (MemoryLink), which records every request the client sent and can cut
// the network: the client learns of it at once, the service one latency later.
//
// Room deadlines (inactive seats, empty rooms) run in advance() at the time they fall due.
//
// Single-threaded: the test's thread does everything. The network outlives the clients made on it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nexo/client/Transport.h"
#include "nexo/protocol/Messages.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/ServerSettings.h"
#include "nexo/server/SessionCore.h"

namespace zvtest {

class MemoryNexo;
struct MemoryPipe;

// One client's way to the service: the transport its nexo::Client was made with.
class MemoryLink {
  public:
    // Every request the client sent while its network was up, in order, over all its connections.
    std::vector<nexo::Request> sent;

    // The room writes among them: the tables of its setRoomProperties requests.
    std::vector<nexo::PropertyList> roomWrites() const;
    // The requests of one kind, in order.
    template <typename R> std::vector<R> all() const {
        std::vector<R> out;
        for (const auto& r : sent)
            if (const auto* x = std::get_if<R>(&r))
                out.push_back(*x);
        return out;
    }
    template <typename R> int count() const { return static_cast<int>(all<R>().size()); }

    // The network goes down: the client's connection ends at once ("network unreachable"), what
    // is under way either way is lost, the service finds the connection gone one latency later,
    // and nothing gets through until restore().
    void cut();
    void restore() { m_cut = false; }
    bool isCut() const { return m_cut; }

  private:
    friend class MemoryNexo;
    friend class MemoryTransport;
    friend class MemoryServerSession;
    explicit MemoryLink(MemoryNexo& network) : m_network(network) {}

    MemoryNexo& m_network;
    nexo::TransportCallbacks m_callbacks;
    nexo::TransportOptions m_options;
    std::shared_ptr<MemoryPipe> m_pipe; // the current connection
    bool m_cut = false;
};

class MemoryNexo final : public nexo::TransportPool {
  public:
    // The service's settings as the scene tests want them: a social check to answer (acceptToken).
    static nexo::server::ServerSettings defaultSettings();

    explicit MemoryNexo(nexo::server::ServerSettings settings = defaultSettings());
    ~MemoryNexo() override;
    MemoryNexo(const MemoryNexo&) = delete;
    MemoryNexo& operator=(const MemoryNexo&) = delete;

    double now() const { return m_now; }
    // One way, in seconds, for whatever is sent from now on.
    double latency = 0;
    // Off: the service hangs: it takes connections (the client's connect timeout does not run
    // out) and never answers them; a close from the client ends such a connection at once.
    bool acceptConnections = true;
    // The service's social check of a login token (guests need none).
    std::function<bool(const std::string& token, const std::string& userId)> acceptToken =
        [](const std::string&, const std::string&) { return true; };

    // Moves the clock on by `seconds` (0: none) and delivers everything due by then, both ways.
    void advance(double seconds);

    // ---- clients ----
    // The transport of a client made on this network (`nexo::Client(settings, network)`, or a
    // NexoRoomClient given the network); the link of the one made last.
    std::unique_ptr<nexo::Transport> make(nexo::TransportCallbacks callbacks,
                                          nexo::TransportOptions options = {}) override;
    MemoryLink& lastLink() { return *m_links.back(); }

    // The service takes no new rooms (as while it drains): a create is refused, a join random
    // finds nothing.
    void setDraining(bool on) { m_context.draining = on; }

    // ---- the service's side, for assertions ----
    nexo::server::Directory& directory() { return m_directory; }
    nexo::server::Metrics& metrics() { return m_metrics; }
    std::size_t roomCount() const { return m_directory.roomCount(); }
    // The service's rooms that still exist, oldest first.
    std::vector<std::string> roomNames() const;
    // The room's state on the service; null once it is gone.
    const nexo::server::Room* room(const std::string& name) const;
    // Seconds on that room's clock (what its members' serverTime() estimates).
    double roomTime(const std::string& name) const;
    // Whether matchmaking may offer the room now (open, visible, a free seat).
    bool joinable(const std::string& name) const;
    // Open and visible, whatever its seats.
    bool isOpenAndVisible(const std::string& name) const;
    // Seats taken: active and inactive members (-1: no such room).
    int seats(const std::string& name) const;
    std::size_t openSessions();

  private:
    friend class MemoryLink;
    friend class MemoryTransport;
    friend class MemoryServerSession;
    class Loop;
    class Host;

    // Runs `work` once the clock reaches now + `after`.
    void schedule(double after, std::function<void()> work);
    bool deliverDue();
    void runRoomDeadlines();
    nexo::server::Clock::time_point serverNow() const;

    // The transport's side (MemoryTransport forwards to these).
    void open(MemoryLink& link, std::string firstFrame);
    void send(MemoryLink& link, std::string frame);
    void close(MemoryLink& link);
    void abort(MemoryLink& link, const std::string& reason);

    double m_now = 0;
    std::uint64_t m_nextSeq = 0;
    std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> m_due;
    nexo::server::ServerSettings m_settings;
    nexo::server::Directory m_directory;
    nexo::server::Metrics m_metrics;
    nexo::server::ServerContext m_context;
    std::unique_ptr<Loop> m_loop;
    std::vector<std::unique_ptr<MemoryLink>> m_links;
};

} // namespace zvtest
