#pragma once
// What the profile views need of the social account: whether it is connected, its picture, and
// a request to fetch the picture. One place, so the views do not reach into the account's fields.

#include "platform/ui/Sprite.h"

namespace platform {
class Engine;
}

namespace zarvello::social {

// "FB_Connect" is 1 in the preference store.
bool isConnected(platform::Engine& engine);
// The social picture once the account has loaded it (FacebookScript's PlayerPhoto); else null.
platform::SpritePtr picture();
// Asks the account to fetch the picture (LoadPicIfFbisLogedIn); nothing without an account.
void requestPicture();

} // namespace zarvello::social
