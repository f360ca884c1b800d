#pragma once
// The room service as a client sees it, in plain types: the connection state, the authentication
// values, the current room with its members and tables, and the listener of the client's events.
// The client library (nexo/client) keeps its one copy of the room in these types and the game's
// room interface (platform/room) hands out references to that copy, so neither side converts or
// mirrors anything. No network library here.
//
// Index: connection | room view | listener.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nexo/protocol/ErrorCode.h"
#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Value.h"

namespace nexo {

// ---- connection -----------------------------------------------------------------------------
enum class ClientState {
    Disconnected,
    Connecting,        // transport and handshake, then authentication
    ConnectedToMaster, // connected, not in a room
    Joining,           // a join random, create or rejoin is under way
    InRoom,
    Leaving, // leave sent, left-room not yet received (still counts as in a room)
    Disconnecting,
};

const char* clientStateName(ClientState state);
// Connected to the service: at the master stage or in a room.
bool isConnectedState(ClientState state);

struct AuthValues {
    AuthType type = AuthType::Guest;
    std::string userId;                            // a guest is identified by it (the game: its nickname)
    std::map<std::string, std::string> parameters; // social login: "token" (never logged)
};

// ---- room view ------------------------------------------------------------------------------
struct Member {
    std::int32_t actor = 0;
    std::string nickname;
    std::string userId;
    bool isLocal = false;
    bool isActive = true; // false: left as inactive or lost its connection; may still rejoin
    Table properties;
    // Signed in through the social network and confirmed by it, as the service says; a guest's
    // user id is of its own "guest:" space and never equals a verified one.
    bool isVerified = false;

    // One line for logs: "#2 'Ada' user=Ada inactive {FlagName=fr, XP=4}".
    std::string toString() const;
};

// The room the client is in, as the service last told it (plus this client's own writes).
struct RoomView {
    std::string name;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::int32_t playerTtlMs = 0;
    std::int32_t emptyRoomTtlMs = 0;
    Table properties;
    std::vector<std::string> lobbyProperties;
    std::vector<Member> members; // in actor order, inactive members included
    std::int32_t masterActor = 0;
    std::int32_t localActor = 0;
    std::string scene;                // the scene last loaded for the room ("" when none)
    std::optional<std::string> rules; // the rule set the room runs on the server; none: no rules

    const Member* member(std::int32_t actor) const;
    Member* member(std::int32_t actor);
    const Member* localMember() const { return member(localActor); }
    const Member* masterMember() const { return member(masterActor); }
    bool isLocalMaster() const { return masterActor == localActor; }
    // Active members only: what "the room holds N members" means in the game.
    int memberCount() const;
};

// ---- listener -------------------------------------------------------------------------------
// Every handler is optional. Handlers run on the thread that delivers the client's events (the
// game's main thread, once per frame); the room view they read already holds the values of the
// event they are told about.
class ClientListener {
  public:
    virtual ~ClientListener() = default;
    virtual void onConnectedToMaster() {}
    virtual void onDisconnected(const std::string& cause) {}
    virtual void onJoinedRoom() {}
    // `code` is the service's refusal (ErrorCode::NoMatch when no room fits); errorCodeName()
    // gives its wire text.
    virtual void onJoinRandomFailed(ErrorCode code, const std::string& message) {}
    virtual void onCreateRoomFailed(ErrorCode code, const std::string& message) {}
    virtual void onJoinRoomFailed(ErrorCode code, const std::string& message) {} // a rejoin
    virtual void onLeftRoom() {}
    virtual void onPlayerEntered(const Member& member) {}
    // `member` is a copy: its nickname and tables stay readable also when it is gone for good.
    virtual void onPlayerLeft(const Member& member, bool becameInactive) {}
    virtual void onMasterClientSwitched(const Member* newMaster) {}
    virtual void onRoomPropertiesChanged(const PropertyList& changed) {}
    virtual void onPlayerPropertiesChanged(const Member& member, const PropertyList& changed) {}
    virtual void onRoomFlagsChanged(bool isOpen, bool isVisible) {}
    // Refused writes and protocol errors (requestId 0 on the wire).
    virtual void onError(ErrorCode code, const std::string& message) {}
};

} // namespace nexo
