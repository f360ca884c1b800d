// The server: the thread pool, the WebSocket listener and the HTTP port put together, the TLS
// context, and the shutdown that gives every session its close handshake.
#include "nexo/server/Server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <thread>

#include "nexo/server/Directory.h"
#include "nexo/server/HttpEndpoint.h"
#include "nexo/server/IoThreads.h"
#include "nexo/server/Listener.h"
#include "nexo/server/Log.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Quotas.h"
#include "nexo/server/RedisDirectory.h"
#include "nexo/server/Room.h"
#include "nexo/server/Sessions.h"

namespace nexo::server {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {
// What counts as one source: an IPv4 address, or the /64 of an IPv6 one (one host commonly holds a
// whole /64).
// Empty: not counted (a loopback client unless `limitLoopback`).
std::string sourceKey(const tcp::socket& socket, bool limitLoopback) {
    boost::system::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    // The peer can be gone before its address is read. All such sockets share the one source "?",
    // which is counted like any other.
    if (ec)
        return "?";
    auto address = remote.address();
    // An IPv4 client reaching an IPv6 socket appears as a mapped address. Unwrapping it first
    // gives the client the same key on either kind of socket, and lets the loopback test below
    // recognise it.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    if (address.is_loopback() && !limitLoopback)
        return {};
    if (address.is_v4())
        return address.to_string();
    auto bytes = address.to_v6().to_bytes();
    // Bytes 0 to 7 are the /64 prefix and stay; bytes 8 to 15 are zeroed, so two hosts that differ
    // only there get the same key.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

// Descriptors that WebSocket sessions never take: the HTTP port (/metrics, /healthz), the shared
// directory's connection and the token checks' requests find theirs among them.
constexpr int sessionDescriptorHeadroom = 16;
} // namespace

// Owns everything the server runs on. start() opens the sockets before any thread runs,
// startSession() turns each accepted socket into a registered session, and stop() undoes it in
// steps: drain, close the listeners, say goodbye to the sessions, stop the threads, empty the
// directories.
class Server::Impl {
  public:
    // WebSocket connections are spread over the loops by nextLoop(), while both listeners and all
    // HTTP connections stay on loop 0. The callbacks capture this, so the object must stay where
    // it is.
    explicit Impl(ServerSettings settings)
        : m_settings(std::move(settings)), m_threads(m_settings.threads),
          m_directory(directoryLimits(m_settings)),
          m_quotas(QuotaSettings{m_settings.maxConnectionsPerUser, m_settings.maxConnectionsPerAddress,
                                 m_settings.createsPerSecondPerUser, m_settings.createBurstPerUser,
                                 m_settings.createsPerSecondPerAddress, m_settings.createBurstPerAddress}),
          m_memory(m_settings.memoryBudgetBytes ? m_settings.memoryBudgetBytes : defaultMemoryBudget()),
          m_context{m_settings, m_directory, m_metrics}, m_tls(ssl::context::tls_server),
          m_listener(
              m_threads.loop(0), [this]() -> AsioLoop& { return m_threads.nextLoop(); },
              [this](tcp::socket socket, AsioLoop& loop) { startSession(std::move(socket), loop); },
              m_metrics, false, sessionDescriptorHeadroom),
          m_httpListener(
              m_threads.loop(0), [this]() -> AsioLoop& { return m_threads.loop(0); },
              [this](tcp::socket socket, AsioLoop&) {
                  serveHttpConnection(std::move(socket), m_metrics, m_settings.webRoot);
              },
              m_metrics, true) {
        // The context only points at these two members, which live as long as it does.
        m_context.quotas = &m_quotas;
        m_context.memory = &m_memory;
    }

    // Bad TLS files or a port that cannot be bound throw inside the try block and come back as an
    // Error, before any thread has been started.
    platform::Result<void> start() {
        try {
            if (m_settings.usesTls()) {
                m_tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                  ssl::context::no_sslv3);
                m_tls.use_certificate_chain_file(m_settings.tlsCertificateFile);
                m_tls.use_private_key_file(m_settings.tlsPrivateKeyFile, ssl::context::pem);
            }
            m_listener.open(m_settings.listenHost, m_settings.listenPort);
            if (m_settings.httpEnabled)
                m_httpListener.open(m_settings.httpHost, m_settings.httpPort);
        } catch (const std::exception& e) {
            return platform::Error{e.what()};
        }
        // Read back from the listener, not from the settings: with a configured port of 0 the
        // system chooses one when binding.
        m_port = m_listener.port();
        if (m_settings.httpEnabled)
            m_httpPort = m_httpListener.port();
        // Placed after the port is known, since the advertised URL may contain it, and before
        // accepting starts, so that the first session already finds the shared directory in the
        // context.
        if (!m_settings.directoryUrl.empty())
            if (auto shared = startSharedDirectory(); !shared)
                return shared;
        m_listener.start();
        if (m_settings.httpEnabled)
            m_httpListener.start();
        m_threads.start();
        m_running = true;
        logLine(std::string("listening on ") + (m_settings.usesTls() ? "wss://" : "ws://") +
                m_settings.listenHost + ":" + std::to_string(m_port) +
                (m_settings.httpEnabled
                     ? ", http on " + m_settings.httpHost + ":" + std::to_string(m_httpPort)
                     : ""));
        return {};
    }

    // Does nothing unless start() succeeded, and nothing on a second call, so an explicit stop
    // followed by the destructor is fine. It blocks the caller for up to the drain time plus the
    // grace time, so it must not be called from one of the I/O threads it waits for.
    void stop() {
        if (!m_running)
            return;
        // Runs before `stopping` is set, because startSession() turns every socket away from then
        // on and members could no longer come back.
        drain();
        m_running = false;
        m_context.stopping = true;
        m_context.draining = true;
        if (m_shared)
            m_shared->drain();
        m_listener.close();
        m_httpListener.close();
        std::vector<std::shared_ptr<SessionCore>> sessions;
        {
            std::lock_guard lock(m_context.sessionsMutex);
            // The sessions are copied under the lock and told to go without it, so goAway() never
            // runs with the mutex held.
            sessions.assign(m_context.sessions.begin(), m_context.sessions.end());
        }
        for (auto& s : sessions)
            s->goAway();
        // Lets go of the copies, so that they do not keep finished sessions alive during the wait.
        sessions.clear();
        // Give every session its close handshake, up to the grace time, before the threads stop.
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_settings.shutdownGraceMs);
        // Looks every 5 ms whether the set has emptied and leaves early when it has. The lock is
        // released before each sleep, so that sessions can be taken out meanwhile.
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(m_context.sessionsMutex);
                if (m_context.sessions.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_threads.stop();
        {
            std::lock_guard lock(m_context.sessionsMutex);
            // Sessions that outlasted the grace time are dropped here, once no loop is running any
            // more.
            m_context.sessions.clear();
        }
        // The node's rooms leave the shared directory before the local one forgets them.
        if (m_shared)
            m_shared->stop();
        m_directory.clear();
        logLine("stopped");
    }

    bool isRunning() const { return m_running; }
    std::uint16_t port() const { return m_port; }
    std::uint16_t httpPort() const { return m_httpPort; }
    const Metrics& metrics() const { return m_metrics; }

  private:
    // Takes no new rooms (the shared directory stops offering this node's) and lets the running
    // rooms go on until every seat is free or the drain time is over. Connections are still
    // accepted meanwhile, so a member that lost its connection can come back to its room.
    void drain() {
        // A drain time of 0 or less turns draining off, and stop() goes straight to closing.
        if (m_settings.drainMs <= 0)
            return;
        m_context.draining = true;
        m_metrics.draining.store(1, std::memory_order_relaxed);
        if (m_shared)
            m_shared->drain();
        logLine("draining: " + std::to_string(m_directory.roomCount()) + " rooms, up to " +
                std::to_string(m_settings.drainMs) + " ms");
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_settings.drainMs);
        // Seats are counted, not connections: an inactive seat waiting for its member holds the
        // drain open too. With 100 ms of drain time the count is taken about five times.
        while (Clock::now() < deadline && m_directory.seatedCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Counted again, as the last seat may have been freed during the final sleep.
        const auto left = m_directory.seatedCount();
        logLine(left == 0 ? std::string("drained")
                          : "drain time over: closing " + std::to_string(left) + " seats");
    }

    // Needs m_port, so start() calls it after opening the listener. A malformed address returns
    // before m_shared is made.
    platform::Result<void> startSharedDirectory() {
        RedisDirectorySettings rs;
        auto address = parseRedisUrl(m_settings.directoryUrl);
        if (!address.ok())
            return platform::Error{"directory: redis://HOST:PORT wanted, " + address.message()};
        rs.host = address->host, rs.port = address->port;
        // Without a configured id, the first 12 of the secret's 32 hexadecimal digits serve as
        // one: 48 random bits, new at each start.
        rs.nodeId = m_settings.nodeId.empty() ? makeRejoinSecret().substr(0, 12) : m_settings.nodeId;
        rs.ttlMs = m_settings.directoryTtlMs;
        rs.commandTimeoutMs = m_settings.directoryTimeoutMs;
        // A configured URL is passed on as it stands; otherwise it is put together from the
        // scheme, the listening host and the bound port.
        const std::string url = m_settings.advertiseUrl.empty()
                                    ? (m_settings.usesTls() ? "wss://" : "ws://") + m_settings.listenHost +
                                          ":" + std::to_string(m_port) + "/"
                                    : m_settings.advertiseUrl;
        m_shared = std::make_unique<RedisDirectory>(rs, m_directory, &m_metrics);
        // The local directory and the context get the shared one before it starts. The prefix is
        // the node's id and a dash, so node "n1" passes "n1-".
        m_directory.share(m_shared.get(), rs.nodeId + "-");
        m_context.shared = m_shared.get();
        m_shared->start(url);
        logLine("node " + rs.nodeId + " shares the directory at " + m_settings.directoryUrl + " as " + url);
        return {};
    }

    void startSession(tcp::socket socket, AsioLoop& loop) {
        if (m_context.stopping)
            return;
        // An address past its connections is let go before any work is spent on it.
        const std::string source = sourceKey(socket, m_settings.limitLoopback);
        // An empty source skips the quota altogether. For the others this call both asks and
        // counts, so it must be made once per connection.
        if (!source.empty() && !m_quotas.openFromAddress(source)) {
            m_metrics.limitRefusals.fetch_add(1, std::memory_order_relaxed);
            boost::system::error_code ignored;
            socket.close(ignored);
            return;
        }
        m_metrics.connections.fetch_add(1, std::memory_order_relaxed);
        m_metrics.connectionsTotal.fetch_add(1, std::memory_order_relaxed);
        auto session = m_settings.usesTls() ? makeTlsSession(m_context, loop, m_tls, std::move(socket))
                                            : makePlainSession(m_context, loop, std::move(socket));
        // Set before start(), so the session knows which source it was counted under from its
        // first step.
        session->setSource(source);
        {
            std::lock_guard lock(m_context.sessionsMutex);
            // Registered before it starts, so that stop() can find it; the set also shares
            // ownership of the session.
            m_context.sessions.insert(session);
        }
        session->start();
    }

    // The order of these members matters. They are initialised from top to bottom, and the ones
    // below read m_settings, while the context refers to the directory and the metrics.
    // Destruction runs the other way, so m_shared goes before the directory and metrics it was
    // given.
    ServerSettings m_settings;
    IoThreads m_threads;
    Directory m_directory;
    Quotas m_quotas;
    MemoryBudget m_memory;
    Metrics m_metrics;
    ServerContext m_context;
    ssl::context m_tls;
    Listener m_listener;
    Listener m_httpListener;
    std::uint16_t m_port = 0;
    std::uint16_t m_httpPort = 0;
    // Atomic because isRunning() may be asked on one thread while another starts or stops the
    // server.
    std::atomic<bool> m_running{false};
    // Stays null unless a directory URL is configured, hence the tests before each use.
    std::unique_ptr<RedisDirectory> m_shared;
};

Server::Server(ServerSettings settings) : m_impl(std::make_unique<Impl>(std::move(settings))) {}
Server::~Server() {
    // The threads must have ended before Impl's members are destroyed, since their callbacks use
    // them.
    stop();
}
platform::Result<void> Server::start() {
    return m_impl->start();
}
void Server::stop() {
    m_impl->stop();
}
bool Server::isRunning() const {
    return m_impl->isRunning();
}
std::uint16_t Server::port() const {
    return m_impl->port();
}
std::uint16_t Server::httpPort() const {
    return m_impl->httpPort();
}
// The reference points into Impl and is valid only as long as this Server; the counters stay
// readable after stop().
const Metrics& Server::metrics() const {
    return m_impl->metrics();
}

} // namespace nexo::server
