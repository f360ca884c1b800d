#pragma once
// The social connection flag, "FB_Connect" in the profile's preference store: 1 once the player
// has connected the social account, 0 for a guest. Every part that asks or changes it goes through
// here (the account, the menu, the settings, the profile views, the duel).

namespace zarvello::social {

// Whether "FB_Connect" is 1; false while no store is bound.
bool isConnected();
// Writes "FB_Connect" (1 or 0) and asks the store to write to disk at once.
void setConnected(bool connected);

} // namespace zarvello::social
