/*
 * Drives the settings panel by changing a value in the profile, saving it, and redrawing the
 * labels from the profile. InitializeButton() is the single redraw, reached when the panel is
 * enabled, after each toggle, and when a social login reports back. The main page and the two
 * sub-pages are meant to be shown one at a time; update() restores the main page when a sub-page
 * has hidden itself. The back button steps from a sub-page to the main page, and from there hides
 * the panel.
 */
#include "menus/GameSettingsScript.h"
#include "core/NullSafe.h"

#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "economy/FreePointsScript.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "social/FacebookScript.h"
#include "social/SocialConnection.h"

namespace zarvello {

// Null until a panel has started and again after it is destroyed, so users must test it.
GameSettingsScript* GameSettingsScript::instance = nullptr;

namespace {
bool isShown(const platform::GameObject* o) {
    return o && o->activeSelf();
}
using core::show;
} // namespace

// A login started from this panel answers later: the label follows when the answer arrives.
void GameSettingsScript::onCreate() {
    // Subscribed at creation, before onStart(); the connection is a member, so it lasts as long as
    // the component.
    m_onConnected = engine().events().subscribe(*this, &GameSettingsScript::onSocialConnected);
}

void GameSettingsScript::onStart() {
    instance = this;
    show(mainPanel, true);
    show(changeNamePanel, false);
    show(changeProfileImagePanel, false);
}

void GameSettingsScript::onDestroy() {
    // Cleared only by the panel it points to: if a newer one has already taken the place,
    // destroying the old one must not erase it.
    if (instance == this)
        instance = nullptr;
}

// The sub-pages have close and confirm buttons of their own, which hide only the page: the main
// page comes back with them.
void GameSettingsScript::update() {
    if (!isShown(mainPanel) && !isShown(changeNamePanel) && !isShown(changeProfileImagePanel))
        show(mainPanel, true);
}

// Each widget is optional, and a null one is skipped. A sound setting counts as on only when it is
// exactly 1.
void GameSettingsScript::InitializeButton() {
    if (sfxButton)
        sfxButton->setSpriteByName(PlayerInfo::soundEffects == 1 ? onToggle : offToggle);
    if (musicButton)
        musicButton->setSpriteByName(PlayerInfo::music == 1 ? onToggle : offToggle);
    bool isConnected = social::isConnected();
    if (facebookButton)
        facebookButton->setSpriteByName(isConnected ? activeButton : disableButton);
    if (facebookButtonText)
        facebookButtonText->text = isConnected ? "Connected" : "Disconnected";
    // Any value but 0 reads as "Right", while changeCupsPosition() writes only 0 and 1.
    if (cupsPositionText)
        cupsPositionText->text = PlayerInfo::cupsPosition != 0 ? "Right" : "Left";
}

void GameSettingsScript::changeMusic() {
    core::clickSound();
    // Anything other than 1 becomes 1, so an unexpected stored 5 shows as off and the first press
    // turns it on.
    PlayerInfo::music = PlayerInfo::music == 1 ? 0 : 1;
    PlayerInfo::SaveValues();
    InitializeButton();
}

void GameSettingsScript::changeSfx() {
    core::clickSound();
    PlayerInfo::soundEffects = PlayerInfo::soundEffects == 1 ? 0 : 1;
    PlayerInfo::SaveValues();
    InitializeButton();
}

void GameSettingsScript::changeCupsPosition() {
    core::clickSound();
    PlayerInfo::cupsPosition = PlayerInfo::cupsPosition == 0 ? 1 : 0;
    PlayerInfo::SaveValues();
    InitializeButton();
}

void GameSettingsScript::checkFacebook() {
    core::clickSound();
    // Logging out clears the connection flag even when there is no account object to tell. The
    // redraw at the end therefore shows "Disconnected" at once, whereas a login just requested may
    // still be waiting and changes the label through onSocialConnected().
    if (social::isConnected()) {
        if (FacebookScript::instance)
            FacebookScript::instance->LogOutFB();
        social::setConnected(false);
    } else if (FreePointsScript::instance) {
        FreePointsScript::instance->requestFBConnectBonus();
    }
    InitializeButton();
}

void GameSettingsScript::changeProfilePic() {
    core::clickSound();
    // Both calls belong to one step: were the main page hidden and no sub-page shown, the next
    // update() would bring the main page back.
    show(mainPanel, false);
    show(changeProfileImagePanel, true);
}

void GameSettingsScript::changeNickName() {
    core::clickSound();
    show(mainPanel, false);
    show(changeNamePanel, true);
}

void GameSettingsScript::settingsBackButton() {
    core::clickSound();
    // One press does one step, and the main page is tested first. From the nickname page, the
    // first press shows the main page and the second hides the panel.
    if (isShown(mainPanel)) {
        // Only hides the object; enabling it again runs onEnable(), which refreshes the labels.
        gameObject().setActive(false);
    } else if (isShown(changeNamePanel)) {
        show(mainPanel, true);
        show(changeNamePanel, false);
    } else if (isShown(changeProfileImagePanel)) {
        show(mainPanel, true);
        show(changeProfileImagePanel, false);
    }
}

const platform::ClassInfo& GameSettingsScript::table() {
    static const platform::ClassInfo info =
        platform::Reflect<GameSettingsScript>("GameSettingsScript")
            .field("mainPanel", &GameSettingsScript::mainPanel)
            .field("changeProfileImagePanel", &GameSettingsScript::changeProfileImagePanel)
            .field("changeNamePanel", &GameSettingsScript::changeNamePanel)
            .op("InitializeButton", &GameSettingsScript::InitializeButton)
            .op("changeMusic", &GameSettingsScript::changeMusic)
            .op("changeSfx", &GameSettingsScript::changeSfx)
            .op("changeCupsPosition", &GameSettingsScript::changeCupsPosition)
            .op("checkFacebook", &GameSettingsScript::checkFacebook)
            .op("changeProfilePic", &GameSettingsScript::changeProfilePic)
            .op("changeNickName", &GameSettingsScript::changeNickName)
            .op("settingsBackButton", &GameSettingsScript::settingsBackButton)
            .staticField("instance", &GameSettingsScript::instance)
            .build();
    return info;
}

} // namespace zarvello
