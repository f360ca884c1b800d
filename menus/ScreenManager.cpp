/*
 * Runs the main menu by showing and hiding its screens in answer to button presses and the back
 * key. Each handler sets the screens it concerns directly; no record of the current screen is
 * kept, so the back key works out what to close from what is shown. The login prompt follows the
 * social connection flag, checked at start and then each frame while the prompt is up. Balance
 * texts are drawn once at start, and a subscription to the wallet's event is made at creation,
 * before that first drawing.
 */
#include "menus/ScreenManager.h"
#include "core/Amount.h"
#include "core/NullSafe.h"

#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "economy/AdsManager.h"
#include "economy/EconomyEvents.h"
#include "economy/FreePointsScript.h"
#include "menus/GameSettingsScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "social/FacebookScript.h"
#include "social/ProfileBackKey.h"
#include "social/SocialConnection.h"

namespace zarvello {

// Set at creation, earlier than the settings panel sets its own, and null again once the current
// menu is destroyed.
ScreenManager* ScreenManager::instance = nullptr;

namespace {
using core::show;
} // namespace

void ScreenManager::onCreate() {
    core::playSound([](SoundController& s) { s.changeMusicType(true); });
    instance = this;
    m_onBalances = engine().events().subscribe(*this, &ScreenManager::onBalancesChanged);
}

void ScreenManager::onStart() {
    InitializeButton();
    // The wallet's event comes only with a change, so the first numbers have to be drawn here.
    updateUIStats();
    show(mainMenuScreen, true);
    show(shopScreen, false);
}

void ScreenManager::onDestroy() {
    // A menu created before this one is destroyed has already replaced the pointer, and must keep
    // it.
    if (instance == this)
        instance = nullptr;
}

// Tells the back key whether leaving the game may be offered. The exit prompt is not in the list
// because update() deals with it earlier; the login prompt is not either, so the key still offers
// the exit while it is up.
bool ScreenManager::otherScreenOpen() const {
    for (auto* o : {shopScreen, FreeCashScreen, SettingsScreen, bonusCoinsScreen, levelPage, rateScreen})
        if (core::isShown(o))
            return true;
    // A profile page answers for itself whether it wants the key, so the menu need not know its
    // pages.
    for (const ProfileBackKey* profile : gameObject().getComponentsInChildren<ProfileBackKey>(false))
        if (profile->takesBackKey())
            return true;
    return false;
}

void ScreenManager::update() {
    if (!engine().input().backKeyDown())
        return;
    // A dialog or an advert drawn over the whole menu (they live outside the menu's canvas) takes
    // the key itself: the screens hidden under it stay as they are.
    platform::GameObject* top = platform::hitTest(engine(), {960, 540});
    // Passes when nothing is hit, or when the hit object is the menu or lies inside it.
    if (top && top != &gameObject() && !top->isDescendantOf(&gameObject()))
        return;
    // The order decides which layer one press closes, and only one branch runs. The exit prompt
    // comes first, so with the prompt up over another screen, the press removes the prompt and
    // leaves that screen open. Screens without a branch, such as the shop, make otherScreenOpen()
    // true, and the press does nothing here. The same holds for a settings screen whose panel has
    // no instance yet.
    if (core::isShown(exitScreen)) {
        playClickSound();
        show(exitScreen, false);
    } else if (core::isShown(levelPage)) {
        closeLevelsButton();
    } else if (core::isShown(SettingsScreen) && GameSettingsScript::instance) {
        // Back from a settings page returns to its main page, and from there closes the panel.
        GameSettingsScript::instance->settingsBackButton();
    } else if (!otherScreenOpen()) {
        playClickSound();
        // The advert is optional: without a coordinator the prompt still opens.
        if (AdsManager::instance)
            AdsManager::instance->showSkipableVideoAdd();
        show(exitScreen, true);
    }
}

// A login completes through the social account and the free rewards, whichever screen started it:
// while the prompt is up the connection flag is watched, and the prompt goes once it is set.
void ScreenManager::lateUpdate() {
    // Stops by itself: InitializeButton() hides the prompt once connected, which makes the first
    // test false on the next frame. A prompt the guest button has closed is not watched.
    if (core::isShown(loginScreen) && social::isConnected())
        InitializeButton();
}

void ScreenManager::InitializeButton() {
    platform::debugLog("Buttons Check");
    // The main menu stays shown beside the prompt: the prompt is an offer, not a gate.
    show(loginScreen, !social::isConnected());
    show(mainMenuScreen, true);
}

void ScreenManager::updateUIStats() {
    // The same balance may be shown in several places, so each is a list. The entries are used
    // unchecked and must be set; an empty list is fine.
    for (auto* t : cashText)
        t->text = core::amountText(PlayerInfo::coins);
    for (auto* t : diamondsText)
        t->text = core::amountText(PlayerInfo::gems);
}

void ScreenManager::shop_Button() {
    playClickSound();
    // The shop takes the main menu's place, so its back button must show the menu again. Free cash
    // and settings open without hiding it.
    show(mainMenuScreen, false);
    show(shopScreen, true);
}

void ScreenManager::shop_Back_Button() {
    playClickSound();
    show(mainMenuScreen, true);
    show(shopScreen, false);
}

void ScreenManager::ShowFreeCashPanel() {
    playClickSound();
    show(FreeCashScreen, true);
}

void ScreenManager::ShowSettings() {
    show(SettingsScreen, true);
    playClickSound();
}

// The duel lobby, loaded directly (no loading screen); entering it counts towards the rate prompt
// like a game played.
void ScreenManager::multiPlayer() {
    playClickSound();
    // Counted and saved before the scene is loaded, so the count is already stored when the lobby
    // takes over.
    PlayerInfo::gamePlayCounter += 1;
    PlayerInfo::SaveValues();
    engine().scenes().load(ProductInfo::MultiplayerLobby);
}

void ScreenManager::QuitGame() {
    playClickSound();
    engine().app().quit();
}

void ScreenManager::loginWithFacebook() {
    playClickSound();
    checkFacebook();
}

// Only ever starts a login; when already connected it does nothing beyond the click. Logging out
// is left to the settings panel's function of the same name.
void ScreenManager::checkFacebook() {
    playClickSound();
    if (!social::isConnected() && FreePointsScript::instance)
        FreePointsScript::instance->requestFBConnectBonus();
}

// Hides the prompt without touching the connection flag or saving the choice, so the next
// InitializeButton() while not connected shows it again.
void ScreenManager::continueAsGuest() {
    playClickSound();
    show(loginScreen, false);
    show(mainMenuScreen, true);
}

void ScreenManager::playClickSound() {
    core::clickSound();
}

void ScreenManager::playButton() {
    playClickSound();
    show(mainMenuScreen, false);
    // The prompt is hidden too, since it may still be up beside the main menu. closeLevelsButton()
    // does not bring it back.
    show(loginScreen, false);
    show(levelPage, true);
}

// Used by the back key as well as the page's button, so both leave the same screens shown and play
// the click.
void ScreenManager::closeLevelsButton() {
    playClickSound();
    show(levelPage, false);
    show(mainMenuScreen, true);
}

// Does the same as the back key's first branch in update(); a change to how the prompt closes
// belongs in both.
void ScreenManager::closeExitPrompt() {
    playClickSound();
    show(exitScreen, false);
}

// Built on the first call and then reused. The table lists the screens and handlers by name; the
// balance text lists are not in it.
const platform::ClassInfo& ScreenManager::table() {
    static const platform::ClassInfo info = platform::Reflect<ScreenManager>("ScreenManager")
                                                .field("mainMenuScreen", &ScreenManager::mainMenuScreen)
                                                .field("loginScreen", &ScreenManager::loginScreen)
                                                .field("shopScreen", &ScreenManager::shopScreen)
                                                .field("FreeCashScreen", &ScreenManager::FreeCashScreen)
                                                .field("SettingsScreen", &ScreenManager::SettingsScreen)
                                                .field("exitScreen", &ScreenManager::exitScreen)
                                                .field("bonusCoinsScreen", &ScreenManager::bonusCoinsScreen)
                                                .field("levelPage", &ScreenManager::levelPage)
                                                .field("rateScreen", &ScreenManager::rateScreen)
                                                .op("InitializeButton", &ScreenManager::InitializeButton)
                                                .op("updateUIStats", &ScreenManager::updateUIStats)
                                                .op("shop_Button", &ScreenManager::shop_Button)
                                                .op("shop_Back_Button", &ScreenManager::shop_Back_Button)
                                                .op("ShowFreeCashPanel", &ScreenManager::ShowFreeCashPanel)
                                                .op("ShowSettings", &ScreenManager::ShowSettings)
                                                .op("multiPlayer", &ScreenManager::multiPlayer)
                                                .op("QuitGame", &ScreenManager::QuitGame)
                                                .op("loginWithFacebook", &ScreenManager::loginWithFacebook)
                                                .op("checkFacebook", &ScreenManager::checkFacebook)
                                                .op("continueAsGuest", &ScreenManager::continueAsGuest)
                                                .op("playClickSound", &ScreenManager::playClickSound)
                                                .op("playButton", &ScreenManager::playButton)
                                                .op("closeLevelsButton", &ScreenManager::closeLevelsButton)
                                                .op("closeExitPrompt", &ScreenManager::closeExitPrompt)
                                                .staticField("instance", &ScreenManager::instance)
                                                .build();
    return info;
}

} // namespace zarvello
