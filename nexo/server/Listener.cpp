/*
 * Runs one accept at a time in a chain: each handler deals with its socket or error and then
 * starts the next accept, at once or after a pause. The chain ends when the acceptor is closed.
 * Two guards deal with a shortage of descriptors: the headroom turns connections away before the
 * limit is reached, and the reserve gives up a held descriptor once an accept has failed. The
 * chain's state is touched only on the home loop once the loops run, so it has no lock.
 */
#include "nexo/server/Listener.h"

#include <boost/asio.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "nexo/server/IoThreads.h"
#include "nexo/server/Log.h"
#include "nexo/server/Metrics.h"

namespace nexo::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr auto backoff = std::chrono::milliseconds(100);
constexpr auto reportInterval = std::chrono::seconds(5);

int openReserve() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

Listener::Listener(AsioLoop& home, PickLoop pickLoop, OnAccept onAccept, Metrics& metrics, bool keepReserve,
                   int headroom)
    : m_home(home), m_pickLoop(std::move(pickLoop)), m_onAccept(std::move(onAccept)), m_metrics(metrics),
      m_keepReserve(keepReserve), m_headroom(headroom), m_acceptor(home.io()), m_backoff(home.io()) {
    if (m_keepReserve)
        m_reserveFd = openReserve();
}

Listener::~Listener() {
    if (m_reserveFd >= 0)
        ::close(m_reserveFd);
}

void Listener::open(const std::string& host, std::uint16_t port) {
    // make_address takes a numeric address only and throws on a host name; nothing is resolved
    // here.
    tcp::endpoint endpoint(net::ip::make_address(host), port);
    m_acceptor.open(endpoint.protocol());
    // Must be set before bind to have an effect; it lets a restarted server bind while old
    // connections on the port are still in TIME_WAIT.
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(net::socket_base::max_listen_connections);
}

std::uint16_t Listener::port() const {
    // Asks the socket, so after open() with port 0 it gives the port the system picked.
    return m_acceptor.local_endpoint().port();
}

void Listener::start() {
    acceptNext();
}

void Listener::close() {
    // The posted work and the accept and timer handlers capture a bare this, so the listener must
    // outlive them.
    net::post(m_home.io(), [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_backoff.cancel();
    });
}

void Listener::acceptNext() {
    auto& loop = m_pickLoop();
    // The executor passed here decides the new socket's loop; the handler itself still runs on the
    // acceptor's loop, home.
    m_acceptor.async_accept(loop.io().get_executor(),
                            [this, &loop](const boost::system::error_code& ec, tcp::socket socket) {
                                // is_open() covers an accept that had already succeeded when
                                // close() ran: its error code is clean, but the chain must not go
                                // on.
                                if (ec == net::error::operation_aborted || !m_acceptor.is_open())
                                    return;
                                if (ec)
                                    return failed(ec);
                                if (intoHeadroom(socket.native_handle())) {
                                    m_metrics.acceptFailures.fetch_add(1, std::memory_order_relaxed);
                                    report("descriptors running out: a connection closed at once");
                                    boost::system::error_code ignored;
                                    socket.close(ignored);
                                    return acceptNext();
                                }
                                m_onAccept(std::move(socket), loop);
                                takeReserveBack();
                                acceptNext();
                            });
}

// Descriptors are handed out lowest first, so a new one at `fd` means every one below it is in
// use: at most the limit minus `fd` are left.
bool Listener::intoHeadroom(int fd) const {
    if (m_headroom <= 0)
        return false;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    // With a limit of 1024 and a headroom of 64, descriptor 959 is kept (1023 < 1024) and 960, the
    // first of the last 64, is turned away.
    return static_cast<rlim_t>(fd) + static_cast<rlim_t>(m_headroom) >= limit.rlim_cur;
}

void Listener::report(const std::string& what) {
    const auto now = std::chrono::steady_clock::now();
    // Of 40 failures within five seconds the first is logged and 39 are counted; the next failure
    // after the interval is logged with "and 39 more".
    if (now - m_lastReport >= reportInterval) {
        logLine(
            "accept failed: " + what +
            (m_unreported ? " (and " + std::to_string(m_unreported) + " more since the last report)" : ""));
        m_lastReport = now;
        m_unreported = 0;
    } else {
        ++m_unreported;
    }
}

void Listener::failed(const boost::system::error_code& ec) {
    m_metrics.acceptFailures.fetch_add(1, std::memory_order_relaxed);
    report(ec.message());
    const bool outOfDescriptors =
        ec == net::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
    if (outOfDescriptors && m_reserveFd >= 0) {
        ::close(m_reserveFd);
        // Marks the reserve as spent: the destructor will not close it again, and another failure
        // goes to the pause below instead of retrying at once.
        m_reserveFd = -1;
        return acceptNext();
    }
    // Keep serving the sessions that exist; try again after a pause.
    m_backoff.expires_after(backoff);
    m_backoff.async_wait([this](const boost::system::error_code& waitError) {
        if (waitError || !m_acceptor.is_open())
            return;
        // If this takes the only free descriptor, the accept fails, gives it up again and retries,
        // so the connection still gets through.
        takeReserveBack();
        acceptNext();
    });
}

// The spare descriptor given up for an accept is taken back once one is free again (never right
// after giving it up: the accept it was given up for would not get it).
void Listener::takeReserveBack() {
    // A failed open leaves -1 in place, so the next call tries again.
    if (m_keepReserve && m_reserveFd < 0)
        m_reserveFd = openReserve();
}

} // namespace nexo::server
