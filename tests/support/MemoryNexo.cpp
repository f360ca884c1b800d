#include "tests/support/MemoryNexo.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <unordered_set>

#include "nexo/protocol/Codec.h"
#include "nexo/server/Room.h"
#include "nexo/server/RoomHost.h"
#include "nexo/server/SessionLoop.h"

// Index: the pipe | the service's loop and rooms | the session | the transport | MemoryLink |
// MemoryNexo.

namespace zvtest {

using nexo::server::Clock;

// ---- the pipe: one connection, from the client's open to its end ---------------------------------
class MemoryServerSession;

struct MemoryPipe {
    MemoryLink* link = nullptr;
    std::shared_ptr<MemoryServerSession> session; // set once the service took the connection
    bool clientEnded = false;                     // the client's transport reported its end
    bool serverEnded = false;                     // the session was told the connection ended
    bool unanswered = false;                      // opened while the service took no connections
};

// ---- the service's loop and its rooms ------------------------------------------------------------
class MemoryNexo::Host final : public nexo::server::RoomHost {
  public:
    Host(MemoryNexo& network, const std::string& name, const nexo::RoomOptions& options)
        : RoomHost(name, options, network.m_directory, network.m_metrics, network.serverNow()),
          m_network(network) {}

    const nexo::server::Room& state() { return room(); }
    // The deadline work, when it is due.
    void expireIfDue(Clock::time_point now) {
        auto next = room().nextDeadline();
        if (!next || *next > now + std::chrono::microseconds(1))
            return; // (the slack of deliverDue())
        room().expire(std::max(now, *next));
    }
    bool hasDeadline() { return room().nextDeadline().has_value(); }

  private:
    bool onLoopThread() const override { return true; }
    void post(std::function<void()> work) override;
    void rearm() override {}
    void cancelTimer() override {}
    MemoryNexo& m_network;
};

class MemoryNexo::Loop final : public nexo::server::SessionLoop {
  public:
    explicit Loop(MemoryNexo& network) : m_network(network) {}
    ~Loop() override { dropPendingFlushes(); }

    bool onLoopThread() const override { return true; }
    void post(std::function<void()> work) override { m_queue.push_back(std::move(work)); }
    std::shared_ptr<nexo::server::RoomHost> makeRoom(const std::string& name,
                                                     const nexo::RoomOptions& options,
                                                     nexo::server::Directory&,
                                                     nexo::server::Metrics&) override {
        auto host = std::make_shared<Host>(m_network, name, options);
        hosts.push_back(host);
        return host;
    }
    void checkToken(const nexo::server::HttpUrl&, const std::string& token, const std::string& userId,
                    std::function<void(bool)> done) override {
        bool accepted = m_network.acceptToken && m_network.acceptToken(token, userId);
        post([done = std::move(done), accepted] { done(accepted); });
    }

    // Runs what is queued, and what that queues, until nothing is left; true when anything ran.
    bool drain() {
        bool ran = false;
        while (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            work();
            ran = true;
        }
        return ran;
    }
    void clear() {
        m_queue.clear();
        dropPendingFlushes();
    }

    // Every room made, in creation order; those the directory let go are dropped when looked at.
    // A room with a deadline is held as the server's timer would hold it.
    std::vector<std::shared_ptr<Host>> hosts;

  private:
    MemoryNexo& m_network;
    std::deque<std::function<void()>> m_queue;
};

void MemoryNexo::Host::post(std::function<void()> work) {
    m_network.m_loop->post(std::move(work));
}

// ---- the session: the service's end of a pipe ----------------------------------------------------
class MemoryServerSession final : public nexo::server::SessionCore {
  public:
    MemoryServerSession(MemoryNexo& network, std::shared_ptr<MemoryPipe> pipe)
        : SessionCore(network.m_context, *network.m_loop), m_network(network), m_pipe(std::move(pipe)) {}

    void start() override {}
    void read(const std::string& bytes) {
        if (!m_pipe->serverEnded)
            onFrame(bytes, m_network.serverNow());
    }
    // The connection is over for the service (the client closed or dropped it, or answered a close).
    void ended() {
        if (m_pipe->serverEnded)
            return;
        auto self = shared();
        m_pipe->serverEnded = true;
        onTransportClosed();
        m_pipe->session.reset(); // the pipe and the session no longer hold each other
    }

    // The network goes: the pipe lets go of the session (they hold each other until an end).
    void forget() { m_pipe->session.reset(); }

  private:
    void writeNow(const std::vector<nexo::server::OutFramePtr>& frames, std::size_t bytes) override {
        std::string message;
        message.reserve(bytes);
        for (const auto& f : frames)
            message += f->bytes;
        m_network.schedule(m_network.latency, [pipe = m_pipe, message = std::move(message)]() mutable {
            if (!pipe->clientEnded && pipe->link->m_pipe == pipe)
                pipe->link->m_callbacks.onFrame(std::move(message));
        });
        // The bytes have left: the next write may go.
        m_network.m_loop->post([self = shared()] {
            if (!self->m_pipe->serverEnded)
                self->onWriteDone();
        });
    }

    // The client's transport answers the close one latency later, and the close reaches the
    // service one more latency later.
    void closeNow(std::uint16_t, const std::string& reason) override {
        auto pipe = m_pipe;
        m_network.schedule(m_network.latency, [&network = m_network, pipe, reason] {
            if (pipe->clientEnded)
                return;
            pipe->clientEnded = true;
            if (pipe->link->m_pipe == pipe)
                pipe->link->m_callbacks.onClosed(reason);
            network.schedule(network.latency, [pipe] { pipe->session->ended(); });
        });
    }

    void abortNow() override {
        auto pipe = m_pipe;
        m_network.schedule(m_network.latency, [pipe] {
            if (pipe->clientEnded)
                return;
            pipe->clientEnded = true;
            if (pipe->link->m_pipe == pipe)
                pipe->link->m_callbacks.onClosed("connection reset by the service");
        });
        m_network.m_loop->post([self = shared()] { self->ended(); });
    }

    std::shared_ptr<MemoryServerSession> shared() {
        return std::static_pointer_cast<MemoryServerSession>(shared_from_this());
    }

    MemoryNexo& m_network;
    std::shared_ptr<MemoryPipe> m_pipe;
};

// ---- the transport: the client's end of its link ------------------------------------------------
class MemoryTransport final : public nexo::Transport {
  public:
    MemoryTransport(MemoryNexo& network, MemoryLink& link) : m_network(network), m_link(link) {}
    ~MemoryTransport() override {
        // The client goes: its connection ends without a word, and nothing reaches it any more.
        if (auto pipe = m_link.m_pipe) {
            pipe->clientEnded = true;
            m_network.schedule(m_network.latency, [pipe] {
                if (pipe->session)
                    pipe->session->ended();
            });
        }
        m_link.m_pipe.reset();
        m_link.m_callbacks = {};
    }

    void open(const std::string&, std::string firstFrame) override {
        m_network.open(m_link, std::move(firstFrame));
    }
    void send(std::string frame) override { m_network.send(m_link, std::move(frame)); }
    void close() override { m_network.close(m_link); }
    void abort() override { m_network.abort(m_link, "connection aborted"); }
    double localSeconds() const override { return m_network.now(); }

  private:
    MemoryNexo& m_network;
    MemoryLink& m_link;
};

// ---- MemoryLink ----------------------------------------------------------------------------------
std::vector<nexo::PropertyList> MemoryLink::roomWrites() const {
    std::vector<nexo::PropertyList> out;
    for (const auto& r : sent)
        if (const auto* w = std::get_if<nexo::SetRoomPropertiesRequest>(&r))
            out.push_back(w->properties);
    return out;
}

void MemoryLink::cut() {
    m_cut = true;
    m_network.abort(*this, "network unreachable");
}

// ---- MemoryNexo ----------------------------------------------------------------------------------
nexo::server::ServerSettings MemoryNexo::defaultSettings() {
    nexo::server::ServerSettings s;
    s.socialVerifyUrl = "http://social.test/verify";
    return s;
}

MemoryNexo::MemoryNexo(nexo::server::ServerSettings settings)
    : m_settings(std::move(settings)), m_directory(nexo::server::directoryLimits(m_settings)),
      m_context(m_settings, m_directory, m_metrics), m_loop(std::make_unique<Loop>(*this)) {
    m_context.clock = [this] { return serverNow(); };
}

MemoryNexo::~MemoryNexo() {
    m_due.clear();
    m_loop->clear();
    m_loop->hosts.clear();
    std::unordered_set<std::shared_ptr<nexo::server::SessionCore>> sessions;
    {
        std::lock_guard lock(m_context.sessionsMutex);
        sessions.swap(m_context.sessions);
    }
    for (const auto& session : sessions)
        std::static_pointer_cast<MemoryServerSession>(session)->forget();
    sessions.clear();
    m_directory.clear();
}

Clock::time_point MemoryNexo::serverNow() const {
    // An origin well past the clock's zero, so that no moment of the test reads as "never".
    const auto origin = Clock::time_point{} + std::chrono::hours(1);
    return origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_now));
}

void MemoryNexo::schedule(double after, std::function<void()> work) {
    m_due.emplace(std::make_pair(m_now + after, m_nextSeq++), std::move(work));
}

bool MemoryNexo::deliverDue() {
    bool ran = false;
    // A nanosecond of slack: the clock is a sum of frame times, and a message due at the end of
    // a frame must not wait for the next one because of the sum's rounding.
    while (!m_due.empty() && m_due.begin()->first.first <= m_now + 1e-9) {
        auto work = std::move(m_due.begin()->second);
        m_due.erase(m_due.begin());
        work();
        m_loop->drain();
        ran = true;
    }
    return ran;
}

void MemoryNexo::runRoomDeadlines() {
    const auto now = serverNow();
    // By index: expiring a room may make another.
    for (std::size_t i = 0; i < m_loop->hosts.size(); ++i)
        m_loop->hosts[i]->expireIfDue(now);
    // The directory let go of the finished rooms; one with no deadline left and nobody holding it
    // is gone, as it would be with no timer armed.
    std::erase_if(m_loop->hosts, [](const std::shared_ptr<Host>& h) {
        return h->state().isFinished() || (h.use_count() == 1 && !h->hasDeadline());
    });
}

void MemoryNexo::advance(double seconds) {
    m_now += seconds;
    do {
        runRoomDeadlines();
    } while (deliverDue() || m_loop->drain());
}

std::unique_ptr<nexo::Transport> MemoryNexo::make(nexo::TransportCallbacks callbacks,
                                                  nexo::TransportOptions options) {
    auto& link = *m_links.emplace_back(new MemoryLink(*this));
    link.m_callbacks = std::move(callbacks);
    link.m_options = options;
    return std::make_unique<MemoryTransport>(*this, link);
}

void MemoryNexo::open(MemoryLink& link, std::string firstFrame) {
    if (link.m_pipe && !link.m_pipe->clientEnded)
        close(link);
    auto pipe = std::make_shared<MemoryPipe>();
    pipe->link = &link;
    link.m_pipe = pipe;
    if (link.m_cut) {
        pipe->clientEnded = true;
        return schedule(0, [pipe] {
            if (pipe->link->m_pipe == pipe)
                pipe->link->m_callbacks.onClosed("network unreachable");
        });
    }
    if (!firstFrame.empty())
        if (auto decoded = nexo::decodeRequests(firstFrame); decoded.ok())
            for (auto& r : decoded.value())
                link.sent.push_back(std::move(r));
    if (!acceptConnections) {
        // A service that hangs: the connection is taken (no connect timeout runs out) and nothing
        // the client sends is ever answered.
        pipe->unanswered = true;
        return;
    }
    schedule(latency, [this, pipe, firstFrame = std::move(firstFrame)] {
        if (pipe->clientEnded)
            return;
        auto session = std::make_shared<MemoryServerSession>(*this, pipe);
        pipe->session = session;
        m_metrics.connections.fetch_add(1);
        m_metrics.connectionsTotal.fetch_add(1);
        {
            std::lock_guard lock(m_context.sessionsMutex);
            m_context.sessions.insert(session);
        }
        session->start();
        if (!firstFrame.empty())
            session->read(firstFrame);
    });
}

void MemoryNexo::send(MemoryLink& link, std::string frame) {
    auto pipe = link.m_pipe;
    if (!pipe || pipe->clientEnded || link.m_cut)
        return;
    if (auto decoded = nexo::decodeRequests(frame); decoded.ok())
        for (auto& r : decoded.value())
            link.sent.push_back(std::move(r));
    schedule(latency, [pipe, frame = std::move(frame)] {
        if (pipe->session)
            pipe->session->read(frame);
    });
}

// The close handshake: the service sees the close one latency later and answers; the client's
// transport reports the end when the answer is back.
void MemoryNexo::close(MemoryLink& link) {
    auto pipe = link.m_pipe;
    if (!pipe || pipe->clientEnded)
        return;
    pipe->clientEnded = true;
    schedule(pipe->unanswered ? 0 : 2 * latency, [pipe] {
        if (pipe->link->m_pipe == pipe)
            pipe->link->m_callbacks.onClosed("closed");
    });
    schedule(latency, [pipe] {
        if (pipe->session)
            pipe->session->ended();
    });
}

void MemoryNexo::abort(MemoryLink& link, const std::string& reason) {
    auto pipe = link.m_pipe;
    if (!pipe || pipe->clientEnded)
        return;
    pipe->clientEnded = true;
    schedule(0, [pipe, reason] {
        if (pipe->link->m_pipe == pipe)
            pipe->link->m_callbacks.onClosed(reason);
    });
    schedule(latency, [pipe] {
        if (pipe->session)
            pipe->session->ended();
    });
}

std::vector<std::string> MemoryNexo::roomNames() const {
    std::vector<std::string> out;
    for (const auto& h : m_loop->hosts)
        if (!h->state().isFinished() && m_directory.find(h->state().name()))
            out.push_back(h->state().name());
    return out;
}

const nexo::server::Room* MemoryNexo::room(const std::string& name) const {
    for (const auto& h : m_loop->hosts)
        if (h->state().name() == name && !h->state().isFinished())
            return &h->state();
    return nullptr;
}

double MemoryNexo::roomTime(const std::string& name) const {
    const auto* r = room(name);
    return r ? r->serverTime(serverNow()) : -1;
}

bool MemoryNexo::joinable(const std::string& name) const {
    auto record = m_directory.record(name);
    return record && record->joinable && record->seats < record->maxPlayers;
}

bool MemoryNexo::isOpenAndVisible(const std::string& name) const {
    auto record = m_directory.record(name);
    return record && record->joinable;
}

int MemoryNexo::seats(const std::string& name) const {
    auto record = m_directory.record(name);
    return record ? record->seats : -1;
}

std::size_t MemoryNexo::openSessions() {
    std::lock_guard lock(m_context.sessionsMutex);
    return m_context.sessions.size();
}

} // namespace zvtest
