/*
 * Both functions look up FacebookScript::instance at each call, so they may be used before an
 * account exists.
 */
#include "social/SocialPicture.h"

#include "social/FacebookScript.h"

namespace zarvello::social {

platform::SpritePtr picture() {
    return FacebookScript::instance ? platform::SpritePtr(FacebookScript::instance->PlayerPhoto) : nullptr;
}

void requestPicture() {
    if (FacebookScript::instance)
        FacebookScript::instance->LoadPicIfFbisLogedIn();
}

} // namespace zarvello::social
