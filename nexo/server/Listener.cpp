#include "nexo/server/Listener.h"

#include <boost/asio.hpp>

#include "nexo/server/IoThreads.h"
#include "nexo/server/Log.h"

namespace nexo::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Listener::Listener(AsioLoop& home, PickLoop pickLoop, OnAccept onAccept)
    : m_home(home), m_pickLoop(std::move(pickLoop)), m_onAccept(std::move(onAccept)), m_acceptor(home.io()) {}

void Listener::open(const std::string& host, std::uint16_t port) {
    tcp::endpoint endpoint(net::ip::make_address(host), port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(net::socket_base::max_listen_connections);
}

std::uint16_t Listener::port() const {
    return m_acceptor.local_endpoint().port();
}

void Listener::start() {
    acceptNext();
}

void Listener::close() {
    net::post(m_home.io(), [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
    });
}

void Listener::acceptNext() {
    auto& loop = m_pickLoop();
    m_acceptor.async_accept(loop.io().get_executor(),
                            [this, &loop](const boost::system::error_code& ec, tcp::socket socket) {
                                if (ec) {
                                    if (ec == net::error::operation_aborted || !m_acceptor.is_open())
                                        return;
                                    // Out of descriptors and the like: keep serving the sessions that exist.
                                    logLine("accept failed: " + ec.message());
                                } else {
                                    m_onAccept(std::move(socket), loop);
                                }
                                acceptNext();
                            });
}

} // namespace nexo::server
