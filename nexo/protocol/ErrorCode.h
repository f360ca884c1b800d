#pragma once
// Error codes of the room service. Each travels on the wire as its text ("noMatch"), so a client
// written in another language needs only the table in docs/nexo-protocol.md.

#include <optional>
#include <string_view>

namespace nexo {

enum class ErrorCode {
    BadFrame,     // the bytes are not MessagePack, or the frame is empty or truncated
    BadMessage,   // a message lacks a field, has an unknown type or a field of the wrong kind
    BadType,      // a property value is not int32, float32 or string
    TooLarge,     // a frame, key, value, table or list exceeds its limit
    Flood,        // more requests per second than allowed
    NotConnected, // a request before "connect"
    AlreadyConnected,
    AuthFailed, // the social-network token could not be verified
    NoMatch,    // join random found no open room that fits
    NotInRoom,
    AlreadyInRoom,
    NotMember, // only active members may write a room's tables
    NoSuchActor,
    NoSuchRoom,
    RoomFull,
    RoomClosed,
    RejoinRefused, // no inactive seat with that actor and secret (time-to-live over, or wrong secret)
    SlowConsumer,  // the client reads too slowly; its outgoing queue overflowed
    ShuttingDown,
    RoomLimit,       // the node, or this connection, holds as many rooms as it may create
    Unavailable,     // the shared directory of several nodes cannot be reached just now (retry)
    ConditionFailed, // a conditional write found a listed key not holding its expected value
    Overloaded,      // a connection refused for now: the node's memory budget, or this user id's connections
};

std::string_view errorCodeName(ErrorCode code);
std::optional<ErrorCode> errorCodeFromName(std::string_view name);

} // namespace nexo
