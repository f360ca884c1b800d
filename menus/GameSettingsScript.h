#pragma once
// The settings panel of the main menu: music and sound effects on or off, the board's left- or
// right-handed layout, the social account's connection, and the avatar picker and nickname editor
// pages. It holds no state of its own: every redraw reads the profile and the connection flag.
//
// Thread safety: main thread only.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"

namespace platform {
class Image;
class Text;
} // namespace platform

namespace zarvello {

struct SocialConnected;

class GameSettingsScript final : public platform::Component {
  public:
    static GameSettingsScript* instance;

    platform::GameObject* mainPanel = nullptr;
    platform::GameObject* changeProfileImagePanel = nullptr;
    platform::GameObject* changeNamePanel = nullptr;
    platform::Image* musicButton = nullptr;
    platform::Image* sfxButton = nullptr;
    std::string onToggle = "button";
    std::string offToggle = "buttonOff";
    platform::Image* facebookButton = nullptr;
    std::string activeButton = "buttonBlue";
    std::string disableButton = "buttonOff";
    platform::Text* facebookButtonText = nullptr;
    platform::Text* cupsPositionText = nullptr;

    void onCreate() override;
    void onStart() override;
    void onEnable() override { InitializeButton(); }
    void update() override;
    void onDestroy() override;

    void InitializeButton();
    void changeMusic();
    void changeSfx();
    void changeCupsPosition();
    void checkFacebook();
    void changeProfilePic();
    void changeNickName();
    void settingsBackButton();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    void onSocialConnected(const SocialConnected&) { InitializeButton(); }
    platform::ScopedConnection m_onConnected;
};

} // namespace zarvello
