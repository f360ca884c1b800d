#pragma once
// The room service: a WebSocket listener (ws:// or wss://), an optional HTTP port for /healthz
// and /metrics, and the rooms. No Boost in this header.
//
// Thread safety: start() and stop() are called from one controlling thread; port(), httpPort()
// and metrics() may be called from any thread once start() has returned.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nexo/server/ServerSettings.h"
#include "platform/base/Result.h"

namespace nexo::server {

class Metrics;

// Where the server writes its log lines (default: stderr). Tokens and secrets never reach it.
void setServerLogSink(std::function<void(std::string_view)> sink);

class Server {
  public:
    explicit Server(ServerSettings settings);
    ~Server(); // stops if running
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts the I/O threads. An error with the reason when a port cannot be bound or
    // the TLS files cannot be read.
    platform::Result<void> start();
    // Closes every session with "going away", waits up to the grace time, stops the threads.
    void stop();
    bool isRunning() const;

    std::uint16_t port() const;     // the bound WebSocket port
    std::uint16_t httpPort() const; // 0 when the HTTP port is off
    const Metrics& metrics() const;

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The service inside another process (the game's embedded default): one I/O thread, loopback only.
//
// Thread safety: as Server.
class EmbeddedServer {
  public:
    EmbeddedServer() = default;
    ~EmbeddedServer() { stop(); }
    // Starts on 127.0.0.1:port (0: a free port). An error with the reason when the port is taken.
    platform::Result<void> start(std::uint16_t port, rules::RuleSettings rules = {});
    void stop();
    bool isRunning() const { return m_server && m_server->isRunning(); }
    std::uint16_t port() const { return m_server ? m_server->port() : 0; }

  private:
    std::unique_ptr<Server> m_server;
};

} // namespace nexo::server
