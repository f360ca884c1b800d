#pragma once
// The social pictures the duel shows, reached through the social account: the player's own photo
// (FacebookScript::PlayerPhoto) and the opponent's photo (the social account's RemotePlayerPhoto
// when it has one, else the one the lobby downloaded, MultiplayerLobbyScript::RemotePlayerPhoto).
// While there is no such picture (not logged in, not downloaded) these give null and the card
// shows a built-in avatar instead.

#include "duel/MultiplayerLobbyScript.h"
#include "platform/ui/Sprite.h"
#include "social/FacebookScript.h"

namespace zarvello::duel {

inline platform::SpritePtr localSocialPhoto() {
    return FacebookScript::instance ? FacebookScript::instance->PlayerPhoto : nullptr;
}

inline platform::SpritePtr remoteSocialPhoto() {
    if (FacebookScript::instance && FacebookScript::instance->RemotePlayerPhoto)
        return FacebookScript::instance->RemotePlayerPhoto;
    return MultiplayerLobbyScript::RemotePlayerPhoto;
}

} // namespace zarvello::duel
