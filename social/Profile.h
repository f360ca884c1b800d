#pragma once
// A profile box: the player's name, avatar, country flag, player level with its progress bar and,
// in the pop-up variant, the lifetime statistics. Several boxes may be on screen (the menu's box
// and the pop-up); the editors redraw all of them at once, and parts that change the profile
// elsewhere raise one of the two static flags, served by the first box that sees it next frame.

#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/ui/Sprite.h"

namespace platform {
class Image;
class Slider;
class Text;
} // namespace platform

namespace zarvello {

struct ProfileChanged;

class Profile final : public platform::Component {
  public:
    static constexpr int builtInAvatarCount = 6;
    static constexpr int socialAvatarId = 6;

    platform::Text* userName = nullptr;
    platform::Text* playerLevelText = nullptr;
    platform::Text* playerLevelProgressText = nullptr;
    platform::Slider* playerLevelSlider = nullptr;
    platform::Image* userImage = nullptr;
    platform::Image* flagImage = nullptr;
    std::array<platform::SpritePtr, builtInAvatarCount> playerAvatars{};
    bool isPopUpProfile = false;
    // Pop-up only.
    platform::Text* playerLevelValuesText = nullptr;
    platform::Text* cardsCollectedValuesText = nullptr;
    platform::Text* playerChallengesWonText = nullptr;

    // Redraw after the social picture or connection changed (the social account, the rewards).
    static bool isFBConnected;
    // Redraw after the profile changed elsewhere: raised on ProfileChanged (a player level-up,
    // the country detection).
    static bool updateStats;

    void onEnable() override;
    void onDisable() override { m_onProfileChanged.disconnect(); }
    void update() override;
    // Redraws this box from the profile.
    void UpdateProfileStats();
    // Redraws every active box of the engine's current scene.
    static void updateAllProfiles(platform::Engine& engine);

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    void onProfileChanged(const ProfileChanged&) { updateStats = true; }
    platform::ScopedConnection m_onProfileChanged;
};

} // namespace zarvello
