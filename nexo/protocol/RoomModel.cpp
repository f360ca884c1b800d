/*
 * Answers questions about the client's copy of a room and its connection state, and formats them
 * as text for logs. Nothing here changes that state; the member lookups scan the list on each call
 * and keep no index.
 */
#include "nexo/protocol/RoomModel.h"

#include <algorithm>
#include <sstream>
#include <variant>

namespace nexo {

// ---- connection -----------------------------------------------------------------------------
const char* clientStateName(ClientState state) {
    switch (state) {
    case ClientState::Disconnected:
        return "Disconnected";
    case ClientState::Connecting:
        return "Connecting";
    case ClientState::ConnectedToMaster:
        return "ConnectedToMaster";
    case ClientState::Joining:
        return "Joining";
    case ClientState::InRoom:
        return "InRoom";
    case ClientState::Leaving:
        return "Leaving";
    case ClientState::Disconnecting:
        return "Disconnecting";
    }
    return "?";
}

bool isConnectedState(ClientState state) {
    // Joining and Leaving count too, since the connection stays up during both; Connecting and
    // Disconnecting do not.
    return state == ClientState::ConnectedToMaster || state == ClientState::Joining ||
           state == ClientState::InRoom || state == ClientState::Leaving;
}

// ---- room view ------------------------------------------------------------------------------
std::string Member::toString() const {
    std::ostringstream out;
    out << '#' << actor << " '" << nickname << "' user=" << userId;
    if (isLocal)
        out << " local";
    if (!isActive)
        out << " inactive";
    out << " {";
    bool first = true;
    for (const auto& [key, value] : properties) {
        out << (first ? "" : ", ") << key << '=';
        // The visitor streams whichever type the value holds; strings appear without quotes or
        // escaping.
        std::visit([&](const auto& v) { out << v; }, value);
        first = false;
    }
    out << '}';
    return out.str();
}

const Member* RoomView::member(std::int32_t actor) const {
    // Null is an ordinary result, for instance for masterActor 0 when nobody is active. The
    // pointer goes into the vector, so adding or removing members can invalidate it.
    for (const auto& m : members)
        if (m.actor == actor)
            return &m;
    return nullptr;
}

Member* RoomView::member(std::int32_t actor) {
    for (auto& m : members)
        if (m.actor == actor)
            return &m;
    return nullptr;
}

int RoomView::memberCount() const {
    // Can be less than members.size(), because inactive members keep their entry in the list.
    return static_cast<int>(
        std::count_if(members.begin(), members.end(), [](const Member& m) { return m.isActive; }));
}

} // namespace nexo
