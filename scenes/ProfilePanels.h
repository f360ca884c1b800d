#pragma once
// The profile's panels, for whichever screen opens them: a profile box (the menu's, or the pop-up
// variant with the statistics), the avatar picker, the nickname editor and the flag picker. Each
// panel is built inactive over a dimmed screen; PanelSwitch opens and closes it.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace platform {
class Scene;
}

namespace zarvello {

class Profile;

// Opens and closes one panel (the buttons that show or hide it each hold one).
class PanelSwitch final : public platform::Component {
  public:
    platform::GameObject* panel = nullptr;

    void openPanel();  // with the click sound
    void closePanel(); // with the click sound
    void hidePanel();  // silent: after a confirm button that already clicked

    const platform::ClassInfo& reflection() const override;
};

namespace profileui {

struct ProfileBoxDef {
    std::string name = "ProfileBox";
    platform::RectTransform rect{};
    bool isPopUp = false;
};

// The menu's box: avatar, name, flag, player level and its progress bar on a paper panel. The
// whole box is a button (press it to open something, e.g. the pop-up).
Profile& profileBox(platform::Scene& scene, platform::GameObject& parent, const ProfileBoxDef& def);

// The panels, each returned inactive with its dimmed backdrop as the returned object.
platform::GameObject& profilePopUp(platform::Scene& scene, platform::GameObject& parent);
platform::GameObject& avatarPicker(platform::Scene& scene, platform::GameObject& parent);
platform::GameObject& nameEditor(platform::Scene& scene, platform::GameObject& parent);
platform::GameObject& flagPicker(platform::Scene& scene, platform::GameObject& parent);

// Every panel the profile opens, with the pop-up's buttons wired to the three editors, and the
// back key closing them (a ProfileBackKey on `parent`).
struct ProfilePanels {
    platform::GameObject* popUp = nullptr;
    platform::GameObject* avatars = nullptr;
    platform::GameObject* name = nullptr;
    platform::GameObject* flags = nullptr;
};
ProfilePanels buildProfilePanels(platform::Scene& scene, platform::GameObject& parent);

} // namespace profileui

} // namespace zarvello
