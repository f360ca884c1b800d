#include "social/SocialPicture.h"

#include "platform/engine/Engine.h"
#include "platform/prefs/Prefs.h"
#include "social/FacebookScript.h"

namespace zarvello::social {

namespace {

// The account's picture and its fetch arrive with the social layer; until the account declares
// them, a connected player simply has no picture yet and the views show avatar 0.
template <class Account> platform::SpritePtr photoOf(Account* account) {
    if constexpr (requires { platform::SpritePtr(account->PlayerPhoto); })
        return account ? platform::SpritePtr(account->PlayerPhoto) : nullptr;
    else
        return nullptr;
}

template <class Account> void fetchPhoto(Account* account) {
    if constexpr (requires { account->LoadPicIfFbisLogedIn(); }) {
        if (account)
            account->LoadPicIfFbisLogedIn();
    }
}

} // namespace

bool isConnected(platform::Engine& engine) {
    platform::Prefs* prefs = engine.services().prefs;
    return prefs && prefs->getInt("FB_Connect", 0) == 1;
}

platform::SpritePtr picture() {
    return photoOf(FacebookScript::instance);
}

void requestPicture() {
    fetchPhoto(FacebookScript::instance);
}

} // namespace zarvello::social
