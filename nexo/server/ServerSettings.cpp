/*
 * Turns a node's settings into what the rest of the server uses: limits for the room directory,
 * and a settings object overlaid with a TOML file. Loading works on its own copy, which goes back
 * to the caller only if every check passes; otherwise the result is an error naming the key or
 * file at fault. Each value read takes the field's current value as its fallback, so a file may
 * name as few keys as it likes. The range checks look at the merged result, so they also cover
 * values the caller passed in.
 */
#include "nexo/server/ServerSettings.h"

#include "nexo/server/Directory.h"

#include <toml++/toml.h>

namespace nexo::server {

DirectoryLimits directoryLimits(const ServerSettings& s) {
    DirectoryLimits l;
    l.maxRooms = s.maxRooms;
    // The creator counted here is one connection, by its peer id; the per-user and per-address
    // limits below count over all connections.
    l.maxRoomsPerCreator = s.maxRoomsPerConnection;
    l.maxEmptyRoomTtlMs = s.maxEmptyRoomTtlMs;
    // Derived, with no key of its own: the default idle timeout of 3000 ms gives a window of 6000
    // ms, and raising the timeout widens it too.
    l.replayWindowMs = 2 * s.idleTimeoutMs;
    l.maxRoomsPerUser = s.maxRoomsPerUser;
    l.maxRoomsPerAddress = s.maxRoomsPerAddress;
    l.maxListedKeys = s.maxListedKeys;
    l.maxListedValueBytes = s.maxListedValueBytes;
    l.abandonedRoomTtlMs = s.abandonedRoomTtlMs;
    return l;
}

Result<HostPort> parseHostPort(const std::string& text) {
    // The last colon splits, because an IPv6 host has colons of its own: "[::1]:9350" gives
    // "[::1]" and "9350".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        return makeError(ErrorCode::BadMessage, "\"" + text + "\": no port after a colon");
    HostPort out;
    try {
        const long value = std::stol(text.substr(colon + 1));
        // Checked while still a long: the cast below would wrap 65536 to port 0, which means any
        // free port.
        if (value < 0 || value > 65535)
            return makeError(ErrorCode::BadMessage, "\"" + text + "\": the port is not 0 to 65535");
        out.port = static_cast<std::uint16_t>(value);
    } catch (...) {
        // std::stol throws both for text that does not start with a number and for one too large
        // for a long; both end here.
        return makeError(ErrorCode::BadMessage, "\"" + text + "\": the port is not a number");
    }
    out.host = text.substr(0, colon);
    // "[::1]" becomes "::1".
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    // ":9350" is refused here; an empty host does not stand for all interfaces.
    if (out.host.empty())
        return makeError(ErrorCode::BadMessage, "\"" + text + "\": no host before the port");
    return out;
}

Result<ServerSettings> loadSettingsFile(const std::string& path, ServerSettings s) {
    toml::table t;
    try {
        // Throws parse_error for a file that cannot be opened as well as for bad syntax, so both
        // give the same kind of error.
        t = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        return makeError(ErrorCode::BadMessage, "cannot read " + path + ": " + std::string(e.description()));
    }
    // A key that is absent (or not a string) keeps the address given before.
    auto address = [&](const char* key, std::string& host, std::uint16_t& port) -> Result<void> {
        auto v = t[key].value<std::string>();
        if (!v)
            return {};
        auto parsed = parseHostPort(*v);
        if (!parsed.ok())
            return makeError(ErrorCode::BadMessage,
                             std::string(key) + ": HOST:PORT wanted, " + parsed.message());
        // Reached only after a successful parse, so host and port change together or not at all.
        host = parsed->host, port = parsed->port;
        return {};
    };
    ZV_TRY(address("listen", s.listenHost, s.listenPort));
    if (t["http"]) {
        ZV_TRY(address("http", s.httpHost, s.httpPort));
        s.httpEnabled = true;
    }
    // A value that toml++ cannot convert to the field's type counts as absent here and below.
    s.threads = t["threads"].value_or(s.threads);
    // Looking up a key in a missing table yields an empty view, so no section has to exist.
    s.tlsCertificateFile = t["tls"]["certificate"].value_or(s.tlsCertificateFile);
    s.tlsPrivateKeyFile = t["tls"]["private_key"].value_or(s.tlsPrivateKeyFile);
    s.socialVerifyUrl = t["social"]["verify_url"].value_or(s.socialVerifyUrl);
    s.requestsPerSecond = t["limits"]["requests_per_second"].value_or(s.requestsPerSecond);
    s.requestBurst = t["limits"]["request_burst"].value_or(s.requestBurst);
    s.idleTimeoutMs = t["limits"]["idle_timeout_ms"].value_or(s.idleTimeoutMs);
    s.maxOutgoingBytes = t["limits"]["max_outgoing_bytes"].value_or(s.maxOutgoingBytes);
    s.maxRooms = t["limits"]["max_rooms"].value_or(s.maxRooms);
    s.maxRoomsPerConnection = t["limits"]["max_rooms_per_connection"].value_or(s.maxRoomsPerConnection);
    s.maxEmptyRoomTtlMs = t["limits"]["max_empty_ttl_ms"].value_or(s.maxEmptyRoomTtlMs);
    const auto& limits = t["limits"];
    s.maxRoomsPerUser = limits["max_rooms_per_user"].value_or(s.maxRoomsPerUser);
    s.maxRoomsPerAddress = limits["max_rooms_per_address"].value_or(s.maxRoomsPerAddress);
    s.maxConnectionsPerUser = limits["max_connections_per_user"].value_or(s.maxConnectionsPerUser);
    s.maxConnectionsPerAddress = limits["max_connections_per_address"].value_or(s.maxConnectionsPerAddress);
    s.createsPerSecondPerUser = limits["creates_per_second_per_user"].value_or(s.createsPerSecondPerUser);
    s.createBurstPerUser = limits["create_burst_per_user"].value_or(s.createBurstPerUser);
    s.createsPerSecondPerAddress =
        limits["creates_per_second_per_address"].value_or(s.createsPerSecondPerAddress);
    s.createBurstPerAddress = limits["create_burst_per_address"].value_or(s.createBurstPerAddress);
    s.limitLoopback = limits["limit_loopback"].value_or(s.limitLoopback);
    s.maxListedKeys = limits["max_listed_keys"].value_or(s.maxListedKeys);
    s.maxListedValueBytes = limits["max_listed_value_bytes"].value_or(s.maxListedValueBytes);
    s.abandonedRoomTtlMs = limits["abandoned_room_ttl_ms"].value_or(s.abandonedRoomTtlMs);
    // Read as a signed number so that a negative one can be refused; cast straight to size_t, -1
    // would become an enormous budget.
    if (auto mb = limits["memory_budget_mb"].value<std::int64_t>()) {
        if (*mb < 0)
            return makeError(ErrorCode::BadMessage, "limits.memory_budget_mb must be 0 or more");
        // 512 becomes 536870912 bytes; 0 stays 0 and keeps its meaning of three quarters of the
        // machine's memory.
        s.memoryBudgetBytes = static_cast<std::size_t>(*mb) * 1024 * 1024;
    }
    if (s.maxListedKeys > 8)
        return makeError(ErrorCode::BadMessage, "limits.max_listed_keys is at most 8");
    if (s.maxListedValueBytes > 1024)
        return makeError(ErrorCode::BadMessage, "limits.max_listed_value_bytes is at most 1024");
    if (s.abandonedRoomTtlMs < 0)
        return makeError(ErrorCode::BadMessage, "limits.abandoned_room_ttl_ms must be 0 or more");
    // Rates may be fractions, bursts may not fall below one: 0.5 creates per second passes, a
    // burst of 0.5 does not.
    if (s.createBurstPerUser < 1 || s.createBurstPerAddress < 1 || s.createsPerSecondPerUser <= 0 ||
        s.createsPerSecondPerAddress <= 0)
        return makeError(ErrorCode::BadMessage, "limits: create rates must be above 0 and bursts at least 1");
    s.shutdownGraceMs = t["shutdown_grace_ms"].value_or(s.shutdownGraceMs);
    s.drainMs = t["drain_ms"].value_or(s.drainMs);
    if (s.drainMs < 0)
        return makeError(ErrorCode::BadMessage, "drain_ms must be 0 or more");
    s.logConnections = t["log_connections"].value_or(s.logConnections);
    s.directoryUrl = t["directory"]["url"].value_or(s.directoryUrl);
    s.advertiseUrl = t["directory"]["advertise"].value_or(s.advertiseUrl);
    s.nodeId = t["directory"]["node"].value_or(s.nodeId);
    s.directoryTtlMs = t["directory"]["ttl_ms"].value_or(s.directoryTtlMs);
    // Must come before the timeout check: at the minimum of 300 a third is 100, so the range from
    // 10 upwards is never empty.
    if (s.directoryTtlMs < 300)
        return makeError(ErrorCode::BadMessage, "directory.ttl_ms must be at least 300");
    s.directoryTimeoutMs = t["directory"]["timeout_ms"].value_or(s.directoryTimeoutMs);
    // Lowering ttl_ms alone can fail here: with 600 the ceiling is 200, below the default timeout
    // of 300, so timeout_ms has to be lowered with it.
    if (s.directoryTimeoutMs < 10 || s.directoryTimeoutMs > s.directoryTtlMs / 3)
        return makeError(ErrorCode::BadMessage,
                         "directory.timeout_ms must be from 10 to a third of directory.ttl_ms");
    // Counts bytes, not characters; an empty id passes and is drawn at start.
    if (s.nodeId.size() > 24)
        return makeError(ErrorCode::BadMessage, "directory.node is at most 24 bytes");
    if (s.threads < 1)
        return makeError(ErrorCode::BadMessage, "threads must be at least 1");
    if (s.maxEmptyRoomTtlMs < 0)
        return makeError(ErrorCode::BadMessage, "limits.max_empty_ttl_ms must be 0 or more");
    return s;
}

} // namespace nexo::server
