#pragma once
// The social pictures the duel shows, reached through the social account when it has them: the
// player's own photo (FacebookScript::PlayerPhoto) and the opponent's photo that the lobby
// downloads (FacebookScript::RemotePlayerPhoto). While the social account has no such picture
// (not built yet, not logged in, not downloaded) these give null and the card shows a built-in
// avatar instead. The check is made when this is compiled, so the duel needs no change once the
// social account gains the fields.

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
        return Account::instance ? Account::instance->RemotePlayerPhoto : nullptr;
    else
        return nullptr;
}

} // namespace zarvello::duel
