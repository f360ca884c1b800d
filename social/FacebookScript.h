#pragma once
// The game's one link to the player's social account, created in the splash scene and kept for
// the whole run. This first form does the start-up duties: keep the screen awake, load the
// profile, give a fresh profile a guest name, survive scene loads (the sound controller lives on
// its object too) and ask the loading screen for the menu. Login, pictures, shares and
// invitations arrive with the social layer.

#include "platform/engine/Component.h"

namespace zarvello {

class FacebookScript final : public platform::Component {
  public:
    static FacebookScript* instance;
    // Set when the one-time picture check of the first frame has run.
    static bool isDataRequested;
    // True once, during this run, a login or a profile query has succeeded. Not saved.
    bool isFBConnected = false;

    void onCreate() override;
    void onStart() override;
    void lateUpdate() override;
    void onDestroy() override;

    // "Guest_" followed by 1…9999.
    static std::string guestName(int number);

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
