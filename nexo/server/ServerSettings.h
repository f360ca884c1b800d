#pragma once
// Settings of one nexo-server node: built-in defaults, then a TOML file (--config), then the
// command line. docs/nexo-protocol.md lists the TOML keys.

#include <cstdint>
#include <string>

#include "nexo/protocol/Result.h"

namespace nexo::server {

constexpr std::uint16_t defaultPort = 9350;

struct ServerSettings {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = defaultPort; // 0: any free port (tests, the embedded service)
    std::string httpHost = "127.0.0.1";
    std::uint16_t httpPort = 0; // /healthz and /metrics; 0 with httpEnabled: any free port
    bool httpEnabled = false;
    std::string webRoot; // a folder whose files the HTTP port serves (the game's page); empty: none
    int threads = 1;     // I/O threads, one event loop each
    std::string tlsCertificateFile; // both set: the listener speaks wss:// only
    std::string tlsPrivateKeyFile;
    // Where a social token is verified: the token, URL-encoded, is appended and the answer's JSON
    // "id" must equal the user id the client gave. Empty: social logins are refused. http:// only.
    std::string socialVerifyUrl;
    double requestsPerSecond = 100;                 // per connection, sustained
    double requestBurst = 200;                      // per connection, bucket size
    int idleTimeoutMs = 3000;                       // no traffic for this long ends a session (pings at half)
    std::size_t maxOutgoingBytes = 4 * 1024 * 1024; // a reader this far behind is closed
    std::size_t maxRooms = 10000;                   // rooms on this node; a create past it is refused
    std::size_t maxRoomsPerConnection = 8;          // rooms one connection created that still exist
    std::int32_t maxEmptyRoomTtlMs = 300000;        // a longer emptyTtl asked by a create is cut to this
    // What one user id and one source address may hold, over all their connections (Quotas.h).
    std::size_t maxRoomsPerUser = 8;
    std::size_t maxRoomsPerAddress = 64;
    std::size_t maxConnectionsPerUser = 8;
    std::size_t maxConnectionsPerAddress = 256;
    // Clients on this machine (a proxy in front, the embedded service, benchmarks) are not limited
    // per address unless this is set; per user id they are.
    bool limitLoopback = false;
    double createsPerSecondPerUser = 2;
    double createBurstPerUser = 10;
    double createsPerSecondPerAddress = 10;
    double createBurstPerAddress = 40;
    std::size_t maxListedKeys = 4;          // keys a room lists for matchmaking (at most 8)
    std::size_t maxListedValueBytes = 64;   // a listed string value's bytes (at most 1024)
    std::int32_t abandonedRoomTtlMs = 5000; // an empty room nobody but its creator entered
    // Past this resident size new rooms and connections are refused; 0: three quarters of the
    // machine's memory.
    std::size_t memoryBudgetBytes = 0;
    int shutdownGraceMs = 2000; // SIGTERM: how long sessions get to close
    int drainMs = 0; // SIGTERM: how long running rooms may go on first, with no new rooms (0: none)
    bool logConnections = false;
    // Several nodes: the Redis they share ("redis://HOST:PORT"; empty: this node alone), this
    // node's address as clients are sent to it (empty: ws://LISTEN_HOST:PORT/), its id among the
    // nodes (empty: drawn at start) and how long its heartbeat key lives.
    std::string directoryUrl;
    std::string advertiseUrl;
    std::string nodeId;
    int directoryTtlMs = 3000;
    // Every call to that Redis has this deadline; past it matchmaking answers unavailable, at once
    // until Redis answers a probe again.
    int directoryTimeoutMs = 300;

    bool usesTls() const { return !tlsCertificateFile.empty() && !tlsPrivateKeyFile.empty(); }
};

// Reads the keys present in a TOML file over `settings`.
Result<ServerSettings> loadSettingsFile(const std::string& path, ServerSettings settings);

struct DirectoryLimits;
// The room limits of a node with these settings: its server and the tests' in-memory service alike.
DirectoryLimits directoryLimits(const ServerSettings& s);

struct HostPort {
    std::string host; // without the brackets of an IPv6 address
    std::uint16_t port = 0;
};

// "HOST:PORT" (also "[::1]:PORT") -> host and port; the error says which part is wrong.
Result<HostPort> parseHostPort(const std::string& text);

} // namespace nexo::server
