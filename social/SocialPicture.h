#pragma once
// What the profile views need of the social account: its picture and a request to fetch it
// (whether it is connected: SocialConnection.h). One place, so the views do not reach into the
// account's fields.

#include "platform/ui/Sprite.h"

namespace zarvello::social {

// The social picture once the account has loaded it (FacebookScript's PlayerPhoto); else null.
platform::SpritePtr picture();
// Asks the account to fetch the picture (LoadPicIfFbisLogedIn); nothing without an account.
void requestPicture();

} // namespace zarvello::social
