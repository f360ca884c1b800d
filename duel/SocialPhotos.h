#pragma once
// The social pictures the duel shows, reached through the social account when it has them: the
// player's own photo (FacebookScript::PlayerPhoto) and the opponent's photo (the social account's
// RemotePlayerPhoto when it has one, else the one the lobby downloaded,
// MultiplayerLobbyScript::RemotePlayerPhoto). While there is no such picture
// (not built yet, not logged in, not downloaded) these give null and the card shows a built-in
// avatar instead. The check is made when this is compiled, so the duel needs no change once the
// social account gains the fields.

#include "duel/MultiplayerLobbyScript.h"
#include "platform/ui/Sprite.h"
#include "social/FacebookScript.h"

namespace zarvello::duel {

template <class Account = FacebookScript> platform::SpritePtr localSocialPhoto() {
    if constexpr (requires { Account::instance->PlayerPhoto; })
        return Account::instance ? Account::instance->PlayerPhoto : nullptr;
    else
        return nullptr;
}

template <class Account = FacebookScript> platform::SpritePtr remoteSocialPhoto() {
    if constexpr (requires { Account::instance->RemotePlayerPhoto; })
        if (Account::instance && Account::instance->RemotePlayerPhoto)
            return Account::instance->RemotePlayerPhoto;
    return MultiplayerLobbyScript::RemotePlayerPhoto;
}

} // namespace zarvello::duel
