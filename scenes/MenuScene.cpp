// "MenuScene": the title, the balances, the player's profile box (which opens the profile and its
// editors), the way into the single-player levels and the duel lobby, the shop, the free rewards,
// the settings, the login prompt offered to a guest and the exit prompt of the back key.
#include "economy/RatePopUp.h"
#include "menus/ScreenManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/EconomyPanels.h"
#include "scenes/ProfilePanels.h"
#include "scenes/SceneList.h"
#include "scenes/SettingsPanel.h"
#include "scenes/SinglePlayerScene.h"
#include "scenes/Widgets.h"
#include "social/InitializeFlags.h"
#include "social/Profile.h"

namespace zarvello {

namespace {

// The coin and gem balances in the top right corner.
void menuBalances(platform::Scene& scene, platform::GameObject& root, ScreenManager& menu) {
    auto& balances = scene.create("Balances", &root);
    // Wide enough for seven-digit balances.
    balances.rect = ui::at(1290, 30, 600, 100);
    ui::image(scene, balances, {.name = "CoinIcon", .rect = ui::at(0, 10, 80, 80), .sprite = "coin"});
    menu.cashText.push_back(&ui::text(scene, balances,
                                      {.name = "Coins",
                                       .rect = ui::at(90, 0, 220, 100),
                                       .text = "0",
                                       .fontSize = 48,
                                       .color = ui::palette::white,
                                       .alignment = platform::TextAnchor::MiddleLeft}));
    ui::image(scene, balances, {.name = "GemIcon", .rect = ui::at(330, 10, 80, 80), .sprite = "gem"});
    menu.diamondsText.push_back(&ui::text(scene, balances,
                                          {.name = "Gems",
                                           .rect = ui::at(420, 0, 180, 100),
                                           .text = "0",
                                           .fontSize = 48,
                                           .color = ui::palette::white,
                                           .alignment = platform::TextAnchor::MiddleLeft}));
}

// The home screen: the title, Play and Duel, the player's box and the settings button. Returns
// the box, which the profile's panels open from.
Profile& menuHome(platform::Scene& scene, platform::GameObject& root, ScreenManager& menu) {
    auto& home = scene.create("Home", &root);
    home.rect = ui::at(0, 0, 1920, 1080);
    menu.mainMenuScreen = &home;
    ui::text(scene, home,
             {.name = "Title",
              .rect = ui::centred(1400, 240, 0, -220),
              .text = "Zarvello",
              .fontSize = 180,
              .color = ui::palette::accent});
    auto& play =
        ui::button(scene, home, {.name = "Play", .rect = ui::centred(420, 130, 0, 60), .label = "Play"});
    play.onClick.addCall(menu, "playButton");
    auto& duel = ui::button(scene, home,
                            {.name = "Duel",
                             .rect = ui::centred(420, 130, 0, 220),
                             .label = "Duel",
                             .sprite = "buttonBlue",
                             .labelColor = ui::palette::white});
    duel.onClick.addCall(menu, "multiPlayer");

    // The player's box; pressing it opens the profile, whose buttons open the avatar picker, the
    // nickname editor and the flag picker. The country is detected here while no flag is set.
    auto& profile = profileui::profileBox(scene, home, {.name = "Profile", .rect = ui::at(30, 20, 640, 170)});
    root.addComponent<InitializeFlags>();

    // The settings button beside the shop's and the free rewards'.
    auto& settingsButton = ui::button(scene, home,
                                      {.name = "SettingsButton",
                                       .rect = ui::at(1140, 865, 300, 110),
                                       .label = "Settings",
                                       .sprite = "buttonRed",
                                       .labelColor = ui::palette::white});
    settingsButton.onClick.addCall(menu, "ShowSettings");

    return profile;
}

void menuLoginPrompt(platform::Scene& scene, platform::GameObject& root, ScreenManager& menu) {
    // The login prompt a guest sees whenever the menu opens: a card beside the menu's buttons, so
    // the menu stays usable under it.
    auto& login = ui::image(scene, root,
                            {.name = "LoginPrompt",
                             .rect = ui::at(1380, 250, 500, 520),
                             .sprite = "panel",
                             .color = ui::palette::panel,
                             .raycastTarget = true})
                      .gameObject();
    menu.loginScreen = &login;
    ui::text(scene, login,
             {.name = "Message",
              .rect = ui::at(30, 30, 440, 200),
              .text = "Log in to keep your progress and play with friends",
              .fontSize = 40});
    auto& social = ui::button(scene, login,
                              {.name = "Login",
                               .rect = ui::at(40, 250, 420, 110),
                               .label = "Log in",
                               .sprite = "buttonBlue",
                               .labelColor = ui::palette::white});
    social.onClick.addCall(menu, "loginWithFacebook");
    auto& guest = ui::button(
        scene, login,
        {.name = "Guest", .rect = ui::at(40, 380, 420, 110), .label = "Continue as guest", .fontSize = 36});
    guest.onClick.addCall(menu, "continueAsGuest");
}

void menuProfilePanels(platform::Scene& scene, platform::GameObject& root, Profile& profile) {
    auto panels = profileui::buildProfilePanels(scene, root);
    auto& opener = profile.gameObject().addComponent<PanelSwitch>();
    opener.panel = panels.popUp;
    profile.gameObject().getComponent<platform::Button>()->onClick.addCall(opener, "openPanel");
}

// The level-selection page with its way back to the home screen.
void menuLevelPage(platform::Scene& scene, platform::GameObject& root, ScreenManager& menu) {
    auto& page = buildLevelSelectionPage(scene, root);
    menu.levelPage = &page;
    auto& back = ui::button(scene, page,
                            {.name = "Back",
                             .rect = ui::at(40, 30, 220, 110),
                             .label = "Back",
                             .sprite = "buttonRed",
                             .labelColor = ui::palette::white,
                             .fontSize = 40});
    back.onClick.addCall(menu, "closeLevelsButton");
}

// The shop, the free rewards, the rate prompt and the settings, and the home screen's buttons that
// open the first two.
void menuPanels(platform::Scene& scene, platform::GameObject& root, platform::GameObject& home,
                ScreenManager& menu) {
    auto economy = ui::buildEconomyPanels(scene, root);
    ui::economyButtons(scene, home, economy, 480, 865);
    menu.shopScreen = economy.shop;
    menu.FreeCashScreen = economy.freeRewards;
    menu.bonusCoinsScreen = economy.bonusScreen;
    menu.rateScreen = economy.rate->windowRateMeScreen;
    menu.SettingsScreen = &ui::buildSettingsPanel(scene, root);
}

void menuExitPrompt(platform::Scene& scene, platform::GameObject& root, ScreenManager& menu) {
    auto& exit = scene.create("ExitPrompt", &root);
    exit.rect = ui::at(0, 0, 1920, 1080);
    ui::dimLayer(scene, exit);
    auto& box = ui::image(scene, exit,
                          {.name = "Panel",
                           .rect = ui::centred(900, 460),
                           .sprite = "panel",
                           .color = ui::palette::panel,
                           .raycastTarget = true})
                    .gameObject();
    ui::text(
        scene, box,
        {.name = "Message", .rect = ui::at(40, 40, 820, 200), .text = "Leave the game?", .fontSize = 64});
    auto& yes = ui::button(scene, box,
                           {.name = "Yes",
                            .rect = ui::at(80, 290, 340, 120),
                            .label = "Quit",
                            .sprite = "buttonRed",
                            .labelColor = ui::palette::white});
    yes.onClick.addCall(menu, "QuitGame");
    auto& no = ui::button(scene, box,
                          {.name = "No",
                           .rect = ui::at(480, 290, 340, 120),
                           .label = "Stay",
                           .sprite = "button"}); // ink on green, as every green button
    no.onClick.addCall(menu, "closeExitPrompt");
    exit.setActive(false);
    menu.exitScreen = &exit;
}

} // namespace

// Later builders lie over earlier ones: the profile's panels over the login card (a guest may
// open them), the shop, the free rewards and the rate prompt over everything above, the exit
// prompt of the back key over every other screen, and the adverts last.
void buildMenuScene(platform::Scene& scene) {
    auto& root = ui::canvas(scene);
    ui::image(scene, root, {.name = "Background", .color = ui::palette::night});
    auto& menu = root.addComponent<ScreenManager>();
    menuBalances(scene, root, menu);
    Profile& profile = menuHome(scene, root, menu);
    menuLoginPrompt(scene, root, menu);
    menuProfilePanels(scene, root, profile);
    menuLevelPage(scene, root, menu);
    menuPanels(scene, root, *menu.mainMenuScreen, menu);
    menuExitPrompt(scene, root, menu);
    ui::addAdvertCoordinator(scene, root);
}

} // namespace zarvello
