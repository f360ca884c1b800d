// "MenuScene": for now the title, the balances, the player's profile box (which opens the profile
// and its editors), the way into the single-player levels and the duel lobby. The full main menu
// (shops, rewards, settings) comes with those parts.
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scenes/EconomyPanels.h"
#include "scenes/ProfilePanels.h"
#include "scenes/SceneList.h"
#include "scenes/SinglePlayerScene.h"
#include "scenes/Widgets.h"
#include "social/InitializeFlags.h"
#include "social/Profile.h"

namespace zarvello {

namespace {

// Opens and closes the level-selection page and keeps the balance texts fresh.
class MenuPlaceholder final : public platform::Component {
  public:
    platform::GameObject* levelPage = nullptr;
    platform::GameObject* home = nullptr;
    platform::Text* coinsText = nullptr;
    platform::Text* gemsText = nullptr;

    void onCreate() override {
        core::playSound([](SoundController& s) { s.changeMusicType(true); });
    }
    void update() override {
        coinsText->text = std::to_string(PlayerInfo::coins);
        gemsText->text = std::to_string(PlayerInfo::gems);
        if (engine().input().backKeyDown() && levelPage->activeSelf())
            closeLevelsButton();
    }
    void playButton() {
        core::clickSound();
        home->setActive(false);
        levelPage->setActive(true);
    }
    // The duel lobby, loaded directly (no loading screen); entering it counts towards the rate
    // prompt like a game played.
    void multiPlayer() {
        core::clickSound();
        PlayerInfo::gamePlayCounter += 1;
        PlayerInfo::SaveValues();
        engine().scenes().load(ProductInfo::MultiplayerLobby);
    }
    void closeLevelsButton() {
        core::clickSound();
        levelPage->setActive(false);
        home->setActive(true);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<MenuPlaceholder>("MainMenu")
                .field("levelPage", &MenuPlaceholder::levelPage)
                .op("playButton", &MenuPlaceholder::playButton)
                .op("closeLevelsButton", &MenuPlaceholder::closeLevelsButton)
                .op("multiPlayer", &MenuPlaceholder::multiPlayer)
                .build();
        return info;
    }
};

} // namespace

void buildMenuScene(platform::Scene& scene) {
    auto& root = ui::canvas(scene);
    ui::image(scene, root, {.name = "Background", .color = ui::palette::night});
    auto& menu = root.addComponent<MenuPlaceholder>();

    auto& balances = scene.create("Balances", &root);
    balances.rect = ui::at(1340, 30, 550, 100);
    ui::image(scene, balances, {.name = "CoinIcon", .rect = ui::at(0, 10, 80, 80), .sprite = "coin"});
    menu.coinsText = &ui::text(scene, balances,
                               {.name = "Coins",
                                .rect = ui::at(90, 0, 180, 100),
                                .text = "0",
                                .fontSize = 48,
                                .color = ui::palette::white,
                                .alignment = platform::TextAnchor::MiddleLeft});
    ui::image(scene, balances, {.name = "GemIcon", .rect = ui::at(290, 10, 80, 80), .sprite = "gem"});
    menu.gemsText = &ui::text(scene, balances,
                              {.name = "Gems",
                               .rect = ui::at(380, 0, 170, 100),
                               .text = "0",
                               .fontSize = 48,
                               .color = ui::palette::white,
                               .alignment = platform::TextAnchor::MiddleLeft});

    auto& home = scene.create("Home", &root);
    home.rect = ui::at(0, 0, 1920, 1080);
    menu.home = &home;
    ui::text(scene, home,
             {.name = "Title",
              .rect = ui::centred(1400, 220, 0, -220),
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
    auto panels = profileui::buildProfilePanels(scene, root);
    auto& opener = profile.gameObject().addComponent<PanelSwitch>();
    opener.panel = panels.popUp;
    profile.gameObject().getComponent<platform::Button>()->onClick.addCall(opener, "openPanel");
    root.addComponent<InitializeFlags>();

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

    // The shop, the free rewards and the rate prompt lie over everything above; adverts come last.
    auto economy = ui::buildEconomyPanels(scene, root);
    ui::economyButtons(scene, home, economy, 645, 865);
    ui::addAdvertCoordinator(scene, root);
}

} // namespace zarvello
