#pragma once
// Every message of the room service protocol. docs/nexo-protocol.md gives their wire form: each is
// a MessagePack map with the type under "t"; a WebSocket binary frame carries one or more messages
// back to back.
//
// Index: requests (client to server) | events (server to client) | the two variants.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nexo/protocol/ErrorCode.h"
#include "nexo/protocol/Value.h"

namespace nexo {

// ---- requests (client to server) ------------------------------------------------------------

enum class AuthType { Guest, Facebook };

// The first request of every session. A guest is identified by the user id it gives (the game
// sends its nickname); Facebook authentication passes the access token under the parameter "token",
// which the server verifies before it answers Connected.
struct ConnectRequest {
    std::string appVersion; // only sessions of the same version meet in rooms
    std::string nickname;
    std::string userId;
    AuthType authType = AuthType::Guest;
    std::map<std::string, std::string> authParams;
    std::string appId = {};  // the application; sessions of different applications never meet
    std::string region = {}; // the players' region; sessions of different regions never meet
};

struct JoinRandomRequest {
    std::int32_t requestId = 0;
    PropertyList expected;       // every listed room property must be equal
    std::int32_t maxPlayers = 0; // 0: any
    // Only rooms that run this rule set (absent: only rooms without rules).
    std::optional<std::string> rules = std::nullopt;
};

struct RoomOptions {
    std::int32_t maxPlayers = 2; // 1 to limits::maxPlayersLimit
    bool isOpen = true;
    bool isVisible = true;
    PropertyList properties;                  // initial room table
    std::vector<std::string> lobbyProperties; // keys join random may filter on
    std::int32_t playerTtlMs = 0;             // how long a member that left as inactive keeps its seat
    std::int32_t emptyRoomTtlMs = 0;          // how long a room with no active member lives on
    // When false (the default) and an open, visible room with the same maximum and equal listed
    // properties has a free seat, the request joins it instead of creating a twin: two players who
    // both failed a join random at the same moment then still meet.
    bool alwaysNew = false;
    // The rule set the node loaded under this name runs the room (docs/room-rules.md); absent:
    // no rules, every member may write every key.
    std::optional<std::string> rules = std::nullopt;
};

struct CreateRoomRequest {
    std::int32_t requestId = 0;
    RoomOptions options;
};

// Takes back an inactive seat: the secret is the one the Joined event gave for that seat, and the
// session must be of the seat's user id.
struct RejoinRequest {
    std::int32_t requestId = 0;
    std::string room;
    std::int32_t actor = 0;
    std::string secret;
    // The seq of the last room event this client received. The server replays every event after
    // it, so what was sent before the server noticed the drop is not lost; absent, it replays
    // what came after the drop was noticed.
    std::optional<std::int64_t> lastSeq = std::nullopt;
};

// Takes the seat that another node's matchmaking claimed here and announced with a redirect.
struct JoinRoomRequest {
    std::int32_t requestId = 0;
    std::string room;
    std::string ticket;
};

struct LeaveRequest {
    std::int32_t requestId = 0;
    bool becomeInactive = false;
};

// A room write, unconditional when `expected` is empty. Otherwise it applies only if every listed
// key holds exactly its listed value (same type and value) at the moment the room takes the write
// in its one order; if not, nothing changes, nobody is notified and the writer gets an error
// `ConditionFailed` answering `requestId`. Absence cannot be expected: values are never nil.
struct SetRoomPropertiesRequest {
    PropertyList properties;
    PropertyList expected = {};
    std::int32_t requestId = 0; // sent with a condition, so the refusal names the write
};

struct SetPlayerPropertiesRequest {
    std::int32_t actor = 0; // whose table; any member of the room
    PropertyList properties;
    // Player tables have no conditional writes. A condition is read only to be refused
    // (`BadMessage`): applying the write without it would report a failed condition as success.
    PropertyList expected = {};
};

struct SetRoomFlagsRequest {
    std::optional<bool> isOpen;
    std::optional<bool> isVisible;
};

struct LoadSceneRequest {
    std::string scene;
};

struct TimeRequest {
    double clientTime = 0; // echoed back, for the round-trip estimate
};

using Request = std::variant<ConnectRequest, JoinRandomRequest, CreateRoomRequest, RejoinRequest,
                             LeaveRequest, SetRoomPropertiesRequest, SetPlayerPropertiesRequest,
                             SetRoomFlagsRequest, LoadSceneRequest, TimeRequest, JoinRoomRequest>;

// ---- events (server to client) --------------------------------------------------------------
// Room events (properties, entered, left, master, flags, scene) carry `seq`: the room counts them
// from 1, and a rejoin names the last one the client received.

struct ConnectedEvent {
    std::string userId;
    double serverTime = 0;
};

struct MemberInfo {
    std::int32_t actor = 0;
    std::string nickname;
    std::string userId;
    bool isActive = true;
    Table properties;
    // Signed in through the social network and confirmed by it; false for a guest, whose user id
    // lives in its own "guest:" space and never equals a verified one.
    bool isVerified = false;
};

struct JoinedEvent {
    std::int32_t requestId = 0;
    std::string room;
    std::int32_t actor = 0; // the local member
    std::string secret;     // needed to rejoin this seat
    std::int32_t masterActor = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::int32_t maxPlayers = 0;
    std::int32_t playerTtlMs = 0;
    std::int32_t emptyRoomTtlMs = 0;
    Table properties;
    std::vector<std::string> lobbyProperties;
    std::string scene; // the room's loaded scene, empty when none
    std::vector<MemberInfo> members;
    double serverTime = 0;
    bool isRejoin = false;
    bool isCreator = false;
    // On a rejoin: how many events written while the member was away follow this one.
    std::int32_t missed = 0;
    // The seq of the room's latest event, which the snapshot includes.
    std::int64_t seq = 0;
    // The rule set the room runs; absent for a room without rules.
    std::optional<std::string> rules = std::nullopt;
};

struct ErrorEvent {
    std::int32_t requestId = 0; // 0: not the answer to a request (protocol errors)
    ErrorCode code = ErrorCode::BadMessage;
    std::string message;
};

struct RoomPropertiesEvent {
    std::int32_t writer = 0; // 0: the room's rules
    PropertyList properties;
    std::int64_t seq = 0; // the room's event counter
};

struct PlayerPropertiesEvent {
    std::int32_t actor = 0;  // whose table changed
    std::int32_t writer = 0; // 0: the room's rules
    PropertyList properties;
    std::int64_t seq = 0; // the room's event counter
};

struct PlayerEnteredEvent {
    MemberInfo member;
    bool isRejoin = false;
    std::int64_t seq = 0; // the room's event counter
};

struct PlayerLeftEvent {
    std::int32_t actor = 0;
    bool becameInactive = false; // false: gone for good
    std::int64_t seq = 0;        // the room's event counter
};

struct MasterChangedEvent {
    std::int32_t actor = 0; // 0: nobody active
    std::int64_t seq = 0;   // the room's event counter
};

struct RoomFlagsEvent {
    bool isOpen = true;
    bool isVisible = true;
    std::int64_t seq = 0; // the room's event counter
};

struct SceneEvent {
    std::string scene;
    std::int32_t writer = 0;
    std::int64_t seq = 0; // the room's event counter
};

struct LeftRoomEvent {
    std::int32_t requestId = 0;
};

// The room a join or rejoin asked for lives on another node: connect to `url`, then send `join`
// with the room and the ticket (a seat already held there), or repeat the rejoin when the ticket
// is empty.
struct RedirectEvent {
    std::int32_t requestId = 0;
    std::string url;
    std::string room;
    std::string ticket;
};

struct TimeEvent {
    double clientTime = 0;
    double serverTime = 0;
};

using Event = std::variant<ConnectedEvent, JoinedEvent, ErrorEvent, RoomPropertiesEvent,
                           PlayerPropertiesEvent, PlayerEnteredEvent, PlayerLeftEvent, MasterChangedEvent,
                           RoomFlagsEvent, SceneEvent, LeftRoomEvent, TimeEvent, RedirectEvent>;

} // namespace nexo
