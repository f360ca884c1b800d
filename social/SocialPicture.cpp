#include "social/SocialPicture.h"

#include "platform/engine/Engine.h"
#include "platform/prefs/Prefs.h"
#include "social/FacebookScript.h"

namespace zarvello::social {

bool isConnected(platform::Engine& engine) {
    platform::Prefs* prefs = engine.services().prefs;
    return prefs && prefs->getInt("FB_Connect", 0) == 1;
}

platform::SpritePtr picture() {
    return FacebookScript::instance ? platform::SpritePtr(FacebookScript::instance->PlayerPhoto) : nullptr;
}

void requestPicture() {
    if (FacebookScript::instance)
        FacebookScript::instance->LoadPicIfFbisLogedIn();
}

} // namespace zarvello::social
