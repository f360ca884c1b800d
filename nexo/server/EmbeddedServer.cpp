// The service inside another process: one I/O thread, loopback only, a short shutdown grace.
#include "nexo/server/Server.h"

namespace nexo::server {

platform::Result<void> EmbeddedServer::start(std::uint16_t port, rules::RuleSettings rules) {
    stop();
    ServerSettings settings;
    settings.listenHost = "127.0.0.1";
    settings.listenPort = port;
    settings.threads = 1;
    settings.shutdownGraceMs = 500;
    settings.rules = std::move(rules);
    m_server = std::make_unique<Server>(settings);
    auto started = m_server->start();
    if (!started)
        m_server.reset();
    return started;
}

void EmbeddedServer::stop() {
    if (m_server)
        m_server->stop();
    m_server.reset();
}

} // namespace nexo::server
