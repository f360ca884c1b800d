// The room client on the system's network: its connections are the WebSocket transport's, each on
// an I/O thread of its own. A file of its own, compiled alone, so that a program whose room clients
// all run on a network it gives them (tests in memory) links none of the transport's Boost.Beast.

#include "nexo/client/Transport.h"
#include "platform/room/NexoRoomClient.h"

namespace platform {

NexoRoomClient::NexoRoomClient(Engine& engine, NexoRoomSettings settings)
    : NexoRoomClient(engine, std::move(settings), nexo::ownThreadTransports()) {}

} // namespace platform
