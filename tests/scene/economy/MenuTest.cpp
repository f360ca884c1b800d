// The main menu's screens: the login prompt a guest sees, the exit prompt of the back key, the
// settings panel and what it changes (kept across restarts, read by the next level's board), and
// every screen opened from the menu and closed again.
#include "EconomyFixture.h"

#include "board/GameManager.h"
#include "core/GameEvents.h"
#include "economy/EconomyEvents.h"
#include "menus/GameSettingsScript.h"
#include "menus/ScreenManager.h"
#include "platform/render/ArtCatalog.h"
#include "platform/render/Palette.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/Widgets.h"

namespace ecotest {

using zarvello::PlayerInfo;

class Menu : public EconomyFixture {
  public:
    const std::string login = "/Canvas/LoginPrompt";
    const std::string exitPrompt = "/Canvas/ExitPrompt";
    const std::string settings = "/Canvas/Settings";
    const std::string page = "/Canvas/Settings/Main";
    // The toggles show their state by picture, so the pictures are there to be told apart.
    platform::SpriteLibrary library;

    void SetUp() override {
        platform::registerArt(library, {.deckSize = 0});
        platform::setSprites(&library);
        EconomyFixture::SetUp();
    }
    void TearDown() override {
        EconomyFixture::TearDown();
        platform::setSprites(nullptr);
    }

    void pressBack() {
        engine.input().pressKey("escape");
        frame();
    }
    void openSettings() {
        openMenu();
        click("/Canvas/Home/SettingsButton");
        ASSERT_TRUE(shown(page));
    }
    std::string sprite(const std::string& path) {
        auto* image = find(path).getComponent<platform::Image>();
        return image ? image->spriteName() : "";
    }
};

TEST_F(Menu, AGuestSeesTheLoginPromptUntilContinuingAsGuestOrConnecting) {
    openMenu();
    EXPECT_TRUE(shown(login));
    EXPECT_TRUE(shown("/Canvas/Home/Play")); // the prompt lies beside the menu, not over it
    click(login + "/Guest");
    EXPECT_FALSE(shown(login));
    EXPECT_TRUE(shown("/Canvas/Home"));

    // Every opening of the menu offers it again to a guest.
    load(zarvello::ProductInfo::SplashScene);
    openMenu();
    EXPECT_TRUE(shown(login));
    // A connection that completes while the menu is up takes the prompt away.
    engine.events().publish(zarvello::SocialConnected{});
    frame();
    EXPECT_EQ(pref("FB_Connect"), 1);
    EXPECT_FALSE(shown(login));
    EXPECT_TRUE(shown("/Canvas/Home/Play"));
}

// The profile and its editors open over the guest's login card, not under it: the close buttons
// that lie where the card is can be pressed, and the card's own buttons are covered.
TEST_F(Menu, TheProfilePanelsLieOverTheGuestsLoginCard) {
    openMenu();
    ASSERT_TRUE(shown(login));
    click("/Canvas/Home/Profile");
    ASSERT_TRUE(shown("/Canvas/ProfilePopUp"));
    ui.layout(engine);
    platform::GameObject* hit = platform::hitTest(engine, platform::centreOf(find(login + "/Guest")));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->isDescendantOf(&find("/Canvas/ProfilePopUp"))) << "covered by " << hit->path();
    click("/Canvas/ProfilePopUp/Panel/Close");
    EXPECT_FALSE(shown("/Canvas/ProfilePopUp"));
    click(login + "/Guest");
    EXPECT_FALSE(shown(login));
}

TEST_F(Menu, AConnectedPlayerSeesTheMenuWithoutThePrompt) {
    prefs.setInt("FB_Connect", 1);
    openMenu();
    EXPECT_FALSE(shown(login));
    EXPECT_TRUE(shown("/Canvas/Home/Play"));
}

TEST_F(Menu, TheBackKeyOpensTheExitPromptASecondPressClosesItAndQuitQuits) {
    openMenu();
    pressBack();
    EXPECT_TRUE(shown(exitPrompt));
    pressBack();
    EXPECT_FALSE(shown(exitPrompt));

    // "Stay" closes it; the key opens it again; "Quit" asks the platform to quit.
    pressBack();
    click(exitPrompt + "/Panel/No");
    EXPECT_FALSE(shown(exitPrompt));
    EXPECT_FALSE(engine.app().quitRequested);
    pressBack();
    ASSERT_TRUE(shown(exitPrompt));
    click(exitPrompt + "/Panel/Yes");
    EXPECT_TRUE(engine.app().quitRequested);
}

TEST_F(Menu, TheBackKeyClosesAnOpenScreenWithoutOpeningTheExitPrompt) {
    openMenu();
    struct Case {
        const char* button;
        const char* screen;
    } cases[] = {{"/Canvas/Home/ShopButton", "/Canvas/Shop"},
                 {"/Canvas/Home/FreeRewardsButton", "/Canvas/FreeRewards"},
                 {"/Canvas/Home/Play", "/Canvas/LevelSelection"},
                 {"/Canvas/Home/SettingsButton", "/Canvas/Settings"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        click(c.button);
        ASSERT_TRUE(engine.find(c.screen)) << "no " << c.screen;
        ASSERT_TRUE(shown(c.screen));
        pressBack();
        EXPECT_FALSE(shown(c.screen));
        frame();
        EXPECT_FALSE(shown(exitPrompt));
        EXPECT_TRUE(shown("/Canvas/Home/Play"));
    }
}

TEST_F(Menu, TheBackKeyStepsBackThroughTheSettingsPagesAndClosesTheBonusAnnouncement) {
    openSettings();
    click(page + "/Nickname");
    pressBack();
    EXPECT_TRUE(shown(page));
    EXPECT_FALSE(shown(settings + "/NameEditor"));
    pressBack();
    EXPECT_FALSE(shown(settings));
    frame();
    EXPECT_FALSE(shown(exitPrompt));

    engine.events().publish(zarvello::SocialConnected{}); // the connect bonus is announced
    frame();
    ASSERT_TRUE(shown("/Canvas/BonusScreen"));
    pressBack();
    EXPECT_FALSE(shown("/Canvas/BonusScreen"));
    frame();
    EXPECT_FALSE(shown(exitPrompt));

    // Over the free rewards (a share or an invitation paid from there), one press closes the
    // announcement alone; the next closes the free rewards.
    click("/Canvas/Home/FreeRewardsButton");
    engine.events().publish(zarvello::SocialConnected{});
    frame();
    ASSERT_TRUE(shown("/Canvas/BonusScreen"));
    pressBack();
    EXPECT_FALSE(shown("/Canvas/BonusScreen"));
    EXPECT_TRUE(shown("/Canvas/FreeRewards"));
    pressBack();
    EXPECT_FALSE(shown("/Canvas/FreeRewards"));
    frame();
    EXPECT_FALSE(shown(exitPrompt));
}

TEST_F(Menu, EveryBindingResolvesAndEveryScreenOpensAndClosesWithTheMouse) {
    openMenu();
    click(login + "/Guest");
    struct Case {
        const char* open;
        const char* screen;
        const char* close;
    } cases[] = {
        {"/Canvas/Home/ShopButton", "/Canvas/Shop", "/Canvas/Shop/Panel/Header/Close"},
        {"/Canvas/Home/FreeRewardsButton", "/Canvas/FreeRewards", "/Canvas/FreeRewards/Panel/Header/Close"},
        {"/Canvas/Home/SettingsButton", "/Canvas/Settings", "/Canvas/Settings/Main/Header/Back"},
        {"/Canvas/Home/Play", "/Canvas/LevelSelection", "/Canvas/LevelSelection/Back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        click(c.open);
        ASSERT_TRUE(shown(c.screen));
        click(c.close);
        EXPECT_FALSE(shown(c.screen));
        EXPECT_TRUE(shown("/Canvas/Home/Play"));
    }
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    ASSERT_NE(zarvello::ScreenManager::instance, nullptr);
    zarvello::ScreenManager::instance->shop_Button();
    EXPECT_TRUE(shown("/Canvas/Shop"));
    EXPECT_FALSE(shown("/Canvas/Home"));
    zarvello::ScreenManager::instance->shop_Back_Button();
    EXPECT_FALSE(shown("/Canvas/Shop"));
    EXPECT_TRUE(shown("/Canvas/Home"));
}

TEST_F(Menu, CountersFollowEveryBalanceChangeTheEconomyAnnounces) {
    openMenu();
    PlayerInfo::coins = 1234;
    PlayerInfo::gems = 56;
    engine.events().publish(zarvello::economy::BalancesChanged{});
    EXPECT_EQ(textAt("/Canvas/Balances/Coins"), "1,234");
    EXPECT_EQ(textAt("/Canvas/Balances/Gems"), "56");
}

TEST_F(Menu, SettingsTogglesSaveAtOnceAndSurviveARestart) {
    openSettings();
    EXPECT_EQ(sprite(page + "/Music/Button"), "button");
    EXPECT_EQ(textAt(page + "/Music/Button/Text"), "On"); // the state in words, not colour alone
    EXPECT_EQ(textAt(page + "/Sfx/Button/Text"), "On");
    EXPECT_EQ(textAt(page + "/CupsPosition/Button/Text"), "Left");
    click(page + "/Music/Button");
    click(page + "/Sfx/Button");
    click(page + "/CupsPosition/Button");
    EXPECT_EQ(pref("music"), 0);
    EXPECT_EQ(pref("soundEffects"), 0);
    EXPECT_EQ(pref("cupsPosition"), 1);
    EXPECT_EQ(sprite(page + "/Music/Button"), "buttonOff");
    EXPECT_EQ(sprite(page + "/Sfx/Button"), "buttonOff");
    EXPECT_EQ(textAt(page + "/Music/Button/Text"), "Off");
    EXPECT_EQ(textAt(page + "/Sfx/Button/Text"), "Off");
    EXPECT_EQ(textAt(page + "/CupsPosition/Button/Text"), "Right");

    restart();
    EXPECT_EQ(PlayerInfo::music, 0);
    EXPECT_EQ(PlayerInfo::soundEffects, 0);
    EXPECT_EQ(PlayerInfo::cupsPosition, 1);
    openSettings();
    EXPECT_EQ(sprite(page + "/Music/Button"), "buttonOff");
    EXPECT_EQ(textAt(page + "/Music/Button/Text"), "Off");
    EXPECT_EQ(textAt(page + "/CupsPosition/Button/Text"), "Right");
    click(page + "/Music/Button");
    EXPECT_EQ(pref("music"), 1);
    EXPECT_EQ(sprite(page + "/Music/Button"), "button");
    EXPECT_EQ(textAt(page + "/Music/Button/Text"), "On");
}

TEST_F(Menu, AnyStoredHandButZeroReadsRightAndOnePressMakesItLeft) {
    PlayerInfo::cupsPosition = 2;
    openSettings();
    EXPECT_EQ(textAt(page + "/CupsPosition/Button/Text"), "Right");
    click(page + "/CupsPosition/Button");
    EXPECT_EQ(PlayerInfo::cupsPosition, 0);
    EXPECT_EQ(textAt(page + "/CupsPosition/Button/Text"), "Left");
}

TEST_F(Menu, SwitchingTheHandMirrorsTheNextLevelsBoard) {
    PlayerInfo::currentLevel = 1;
    load(zarvello::ProductInfo::SinglePlayer);
    auto* board = zarvello::GameManager::instance;
    ASSERT_TRUE(board && board->cupsInventoryRect && board->rightPosition[1] && board->leftPosition[1]);
    const platform::Vec3 left = board->cupsInventoryRect->position();
    EXPECT_EQ(left, board->leftPosition[1]->position());

    openSettings();
    click(page + "/CupsPosition/Button");
    load(zarvello::ProductInfo::SinglePlayer);
    board = zarvello::GameManager::instance;
    ASSERT_TRUE(board && board->cupsInventoryRect && board->rightPosition[1]);
    EXPECT_EQ(board->cupsInventoryRect->position(), board->rightPosition[1]->position());
    EXPECT_NE(board->cupsInventoryRect->position(), left);
}

TEST_F(Menu, SettingsPagesGoBackToTheMainPageAndTheMainPageClosesThePanel) {
    openSettings();
    click(page + "/Nickname");
    EXPECT_FALSE(shown(page));
    EXPECT_TRUE(shown(settings + "/NameEditor"));
    click(settings + "/NameEditor/Panel/Cancel");
    EXPECT_TRUE(shown(page));
    EXPECT_FALSE(shown(settings + "/NameEditor"));

    // The back operation itself, from each page.
    auto* panel = zarvello::GameSettingsScript::instance;
    ASSERT_NE(panel, nullptr);
    panel->changeProfilePic();
    EXPECT_TRUE(shown(settings + "/AvatarPicker"));
    panel->settingsBackButton();
    EXPECT_TRUE(shown(page));
    EXPECT_FALSE(shown(settings + "/AvatarPicker"));
    panel->changeNickName();
    panel->settingsBackButton();
    EXPECT_TRUE(shown(page));
    panel->settingsBackButton();
    EXPECT_FALSE(shown(settings));
}

TEST_F(Menu, TheSocialButtonDisconnectsAConnectedPlayerAndConnectsAGuest) {
    prefs.setInt("FB_Connect", 1);
    prefs.setInt("RewardReceived", 1); // the connect bonus already paid: no announcement on opening
    openSettings();
    EXPECT_EQ(textAt(page + "/Facebook/Button/Text"), "Connected");
    EXPECT_EQ(sprite(page + "/Facebook/Button"), "buttonBlue");
    click(page + "/Facebook/Button");
    EXPECT_EQ(pref("FB_Connect"), 0);
    EXPECT_EQ(textAt(page + "/Facebook/Button/Text"), "Disconnected");
    EXPECT_EQ(sprite(page + "/Facebook/Button"), "buttonOff");
    // A guest's press asks for the connect bonus; the label follows the login's answer.
    click(page + "/Facebook/Button");
    engine.events().publish(zarvello::SocialConnected{});
    frame();
    EXPECT_EQ(pref("FB_Connect"), 1);
    EXPECT_EQ(textAt(page + "/Facebook/Button/Text"), "Connected");
}

// Every labelled button of the menu, its panels and its prompts (shown or not) stands out from its
// face by the WCAG AA contrast: 4.5, or 3 for the bold white labels of 38 px and more on blue and
// red, which count as large text.
TEST_F(Menu, EveryButtonLabelOfTheMenuIsReadableOnItsFace) {
    openMenu();
    int checked = 0;
    for (auto* look :
         engine.scenes().active()->root().getComponentsInChildren<zarvello::ui::ButtonLook>(true)) {
        if (!look->label)
            continue;
        SCOPED_TRACE(look->gameObject().path());
        std::uint32_t face = platform::palette::buttonFace(look->shownOff() ? look->offSprite : look->sprite);
        ASSERT_NE(face, 0u) << look->sprite;
        bool large = look->label->bold && look->label->fontSize >= 38;
        bool blueOrRed = face == platform::palette::secondary || face == platform::palette::danger;
        double ratio = platform::palette::contrastRatio(platform::palette::hexOf(look->label->color), face);
        EXPECT_GE(ratio, large && blueOrRed ? 3.0 : 4.5);
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

} // namespace ecotest
