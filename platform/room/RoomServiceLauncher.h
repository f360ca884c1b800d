#pragma once
// The embedded default: with no room service configured the game uses the one on a loopback port,
// and starts it inside its own process when nothing answers there. A second game on the same
// machine then finds the first one's service and the two can duel.
//
// Main-thread only. Keep the launcher alive longer than the room clients that use its address:
// destroying it stops an embedded service (its sessions are closed with "going away").

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nexo::server {
class EmbeddedServer;
}

namespace platform {

// True when something accepts a TCP connection on 127.0.0.1:port within timeoutMs. On loopback a
// closed port refuses at once; the timeout only bounds a listener that cannot accept.
bool probeLoopback(std::uint16_t port, int timeoutMs);

// "ws://127.0.0.1:<port>/"
std::string loopbackRoomAddress(std::uint16_t port);

class RoomServiceLauncher {
  public:
    static constexpr int defaultProbeTimeoutMs = 300;

    RoomServiceLauncher();
    ~RoomServiceLauncher();
    RoomServiceLauncher(const RoomServiceLauncher&) = delete;
    RoomServiceLauncher& operator=(const RoomServiceLauncher&) = delete;

    // The address the room client should use. A configured address is returned as it is. Empty:
    // the loopback service on `port` if one answers, else an embedded one started on that port
    // (port 0: on a free port, without probing). Logs which of the three happened. When the port
    // is taken by something that is not answering either, the loopback address is still returned
    // and the client's connection attempt reports the failure.
    std::string resolve(const std::string& configuredAddress, std::uint16_t port,
                        int probeTimeoutMs = defaultProbeTimeoutMs);

    // A rule set the embedded service loads (the game's duel rules); before resolve().
    void addRules(std::string name, std::string source);

    bool isEmbedded() const;            // this process runs the service
    std::uint16_t embeddedPort() const; // 0 when not embedded
    // Stops an embedded service (also done by the destructor).
    void stop();

  private:
    bool startEmbedded(std::uint16_t port, std::string& url);

    std::unique_ptr<nexo::server::EmbeddedServer> m_server;
    std::vector<std::pair<std::string, std::string>> m_rules; // NAME, the script's text
};

} // namespace platform
