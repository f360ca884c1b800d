#pragma once
// Bounds the server enforces on everything a client sends. Clients should stay within them; a
// frame past maxFrameBytes closes the connection, the other limits refuse the request.

#include <cstddef>
#include <cstdint>

namespace nexo::limits {

constexpr std::size_t maxFrameBytes = 16 * 1024;  // one incoming WebSocket message
constexpr std::size_t maxDepth = 4;               // nesting of MessagePack arrays and maps
constexpr std::size_t maxContainerItems = 256;    // entries of one array or map in a frame
constexpr std::size_t maxKeyBytes = 64;           // a property key, UTF-8 bytes, not empty
constexpr std::size_t maxStringValueBytes = 1024; // a string property value
constexpr std::size_t maxKeysPerWrite = 32;       // keys of one property write
constexpr std::size_t maxKeysPerTable = 64;       // distinct keys a table may hold
constexpr std::size_t maxTableBytes = 8 * 1024;   // sum of key and value sizes of one table
constexpr std::size_t maxNameBytes = 64;          // nickname, app version, scene name, room name
constexpr std::size_t maxUserIdBytes = 128;
// A user id as the server reports it: what the client gave, with the server's "guest:" space.
constexpr std::size_t maxIdentityBytes = maxUserIdBytes + 16;
constexpr std::size_t maxAuthParams = 8;
constexpr std::size_t maxAuthParamBytes = 2048; // a token can be long
constexpr std::size_t maxLobbyKeys = 8;         // properties listed for matchmaking
constexpr std::int32_t maxPlayersLimit = 32;
constexpr std::int32_t maxTtlMs = 3600 * 1000; // player and empty-room time-to-live
// A room keeps its latest events for rejoins: at most this many, and at most this many bytes of
// memory as they are held, allocation and bookkeeping included (whichever comes first).
constexpr std::size_t backlogMessages = 1024;
constexpr std::size_t backlogBytes = 256 * 1024;

} // namespace nexo::limits
