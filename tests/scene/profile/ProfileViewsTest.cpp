// The profile boxes, the avatar picker and the nickname editor in the menu.
#include "ProfileFixture.h"
#include "core/GameEvents.h"
#include "platform/ui/Event.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "social/ChangePlayerName.h"
#include "social/FacebookScript.h"
#include "social/FlagPicker.h"
#include "social/ProfileImageSelector.h"
#include "tests/support/Wiring.h"

using namespace profiletest;
using zarvello::PlayerInfo;
using zarvello::Profile;

namespace {

struct ProfileViews : ProfileFixture {
    void SetUp() override {
        ProfileFixture::SetUp();
        geoip.holdAnswers = true; // the detection stays out of these tests
    }
    zarvello::ProfileImageSelector& picker() {
        return component<zarvello::ProfileImageSelector>("/Canvas/AvatarPicker/Panel");
    }
    std::vector<bool> whiteFrames() {
        std::vector<bool> white;
        for (auto* frame : picker().outlineImages)
            white.push_back(frame->color == platform::colors::white);
        return white;
    }
    void openPopUp() {
        click("/Canvas/Home/Profile");
        frame();
    }
};

} // namespace

TEST_F(ProfileViews, TheBoxesShowTheProfile) {
    PlayerInfo::player_Name = "Ada";
    PlayerInfo::player_Level = 4;
    PlayerInfo::playerLevelCurrentProgress = 3;
    PlayerInfo::playerLevelTargetProgress = 10;
    PlayerInfo::playerCardsCollected = 57;
    PlayerInfo::playerChallengesWon = 2;
    openMenu();
    openPopUp();
    for (Profile* box : {&menuBox(), &popUpBox()}) {
        EXPECT_EQ(box->userName->text, "Ada");
        EXPECT_EQ(box->playerLevelText->text, "4");
        EXPECT_EQ(box->playerLevelProgressText->text, "3/10");
        EXPECT_FLOAT_EQ(box->playerLevelSlider->maxValue(), 10);
        EXPECT_FLOAT_EQ(box->playerLevelSlider->normalizedValue(), 0.3f);
        EXPECT_FALSE(box->flagImage->enabled());
    }
    EXPECT_TRUE(popUpBox().isPopUpProfile);
    EXPECT_EQ(popUpBox().playerLevelValuesText->text, "4");
    EXPECT_EQ(popUpBox().cardsCollectedValuesText->text, "57");
    EXPECT_EQ(popUpBox().playerChallengesWonText->text, "2");
    EXPECT_FALSE(menuBox().isPopUpProfile);
    EXPECT_EQ(menuBox().playerLevelValuesText, nullptr);
}

// A long-time player's statistics are amounts like any other on screen: thousands grouped.
TEST_F(ProfileViews, TheStatisticsGroupThousands) {
    PlayerInfo::playerCardsCollected = 12345;
    PlayerInfo::playerChallengesWon = 1500;
    openMenu();
    openPopUp();
    EXPECT_EQ(popUpBox().cardsCollectedValuesText->text, "12,345");
    EXPECT_EQ(popUpBox().playerChallengesWonText->text, "1,500");
}

// A stored code without a picture keeps the image on, empty, and the code in the profile.
TEST_F(ProfileViews, AStoredCodeWithoutAFlagKeepsTheImageOnAndEmpty) {
    PlayerInfo::flagName = "QX";
    openMenu();
    EXPECT_TRUE(menuBox().flagImage->enabled());
    EXPECT_EQ(menuBox().flagImage->sprite, nullptr);
    EXPECT_EQ(PlayerInfo::flagName, "QX");
}

// Avatar ids 0 to 5 show the built-in pictures; 6 needs a connected account, whose picture is
// fetched when it is not there yet; any id of a player who is not connected and is not built in
// leaves the picture as it was.
TEST_F(ProfileViews, TheAvatarOfEachId) {
    openMenu();
    for (int id = 0; id < 6; ++id) {
        PlayerInfo::playerAvatarID = id;
        menuBox().UpdateProfileStats();
        EXPECT_EQ(spriteOf(menuBox().userImage), platform::playerAvatarName(id)) << id;
    }
    PlayerInfo::playerAvatarID = 4;
    menuBox().UpdateProfileStats();
    for (int id : {6, 7, -1}) {
        PlayerInfo::playerAvatarID = id;
        menuBox().UpdateProfileStats();
        EXPECT_EQ(spriteOf(menuBox().userImage), platform::playerAvatarName(4)) << "not connected, id " << id;
    }
    prefs.setInt("FB_Connect", 1);
    PlayerInfo::playerAvatarID = 6;
    menuBox().UpdateProfileStats();
    EXPECT_EQ(spriteOf(menuBox().userImage), platform::playerAvatarName(0)) << "connected, no picture yet";
}

namespace {
// The social account's picture, where the account declares one (its social layer); false when
// it does not yet.
template <class Account> bool givePicture(Account& account, platform::SpritePtr photo) {
    if constexpr (requires { account.PlayerPhoto = photo; }) {
        account.PlayerPhoto = std::move(photo);
        return true;
    } else {
        return false;
    }
}
} // namespace

// Avatar 6 of a connected player with a loaded picture shows it, in the boxes and as the
// picker's seventh choice; after a log out (id 0) the box shows avatar 0.
TEST_F(ProfileViews, AvatarSixShowsTheSocialPicture) {
    openMenu();
    auto& account = engine.scenes().active()->create("Account").addComponent<zarvello::FacebookScript>();
    auto photo = platform::Sprite::make("socialPhoto", 256, 256);
    if (!givePicture(account, photo))
        GTEST_SKIP() << "the social account has no picture yet (FacebookScript::PlayerPhoto)";
    prefs.setInt("FB_Connect", 1);
    PlayerInfo::playerAvatarID = 6;
    openPopUp();
    menuBox().UpdateProfileStats();
    EXPECT_EQ(menuBox().userImage->sprite, photo);
    EXPECT_EQ(popUpBox().userImage->sprite, photo);
    click("/Canvas/ProfilePopUp/Panel/EditAvatar");
    frame();
    EXPECT_TRUE(find("/Canvas/AvatarPicker/Panel/Choices/Avatar6").activeSelf());
    EXPECT_EQ(picker().fbProfileImage->sprite, photo);
    EXPECT_EQ(whiteFrames().back(), true);
    PlayerInfo::playerAvatarID = 0;
    prefs.setInt("FB_Connect", 0);
    menuBox().UpdateProfileStats();
    EXPECT_EQ(spriteOf(menuBox().userImage), platform::playerAvatarName(0));
}

TEST_F(ProfileViews, TheStaticFlagsAreServedOnceByTheFirstBox) {
    openMenu();
    openPopUp();
    PlayerInfo::player_Name = "Changed elsewhere";
    log.clear();
    engine.events().publish(zarvello::ProfileChanged{}); // a level-up, a detected flag
    EXPECT_TRUE(Profile::updateStats);
    frame();
    EXPECT_FALSE(Profile::updateStats);
    EXPECT_EQ(logged("Profile Status Updated"), 1);
    EXPECT_EQ(logged("Profile Image Updated"), 1);
    EXPECT_EQ(menuBox().userName->text, "Changed elsewhere");
    PlayerInfo::playerAvatarID = 3;
    Profile::isFBConnected = true;
    frame();
    EXPECT_FALSE(Profile::isFBConnected);
    EXPECT_EQ(logged("Profile Image Updated"), 2);
}

TEST_F(ProfileViews, ChoosingAnAvatarMovesTheWhiteFrameAndUpdatesEveryBox) {
    PlayerInfo::playerAvatarID = 1;
    openMenu();
    openPopUp();
    click("/Canvas/ProfilePopUp/Panel/EditAvatar");
    frame();
    EXPECT_FALSE(find("/Canvas/AvatarPicker/Panel/Choices/Avatar6").activeSelf()) << "not connected";
    EXPECT_EQ(whiteFrames(), (std::vector<bool>{false, true, false, false, false, false, false}));
    click("/Canvas/AvatarPicker/Panel/Choices/Avatar2");
    EXPECT_EQ(PlayerInfo::playerAvatarID, 2);
    EXPECT_EQ(prefs.getInt("PA", -1), 2);
    EXPECT_EQ(whiteFrames(), (std::vector<bool>{false, false, true, false, false, false, false}));
    for (Profile* box : {&menuBox(), &popUpBox()})
        EXPECT_EQ(spriteOf(box->userImage), platform::playerAvatarName(2));
}

TEST_F(ProfileViews, TheNicknameIsTakenAsTypedWithinTheField) {
    openMenu();
    openPopUp();
    click("/Canvas/ProfilePopUp/Panel/EditName");
    auto& field = component<platform::InputField>("/Canvas/NameEditor/Panel/NameInput");
    auto& editor = component<zarvello::ChangePlayerName>("/Canvas/NameEditor/Panel");
    EXPECT_EQ(editor.nameInputField, &field);
    struct Case {
        std::string typed;
        std::string name;
        bool cut = false; // the hint under the field says the name did not all fit
    } cases[] = {
        {"Ada", "Ada"},
        {"   ", "   "},                                        // spaces are a name
        {"", "   "},                                           // an empty field changes nothing
        {std::string(10000, 'x'), std::string(16, 'x'), true}, // cut at the field's limit
        {std::string(16, 'y'), std::string(16, 'y')},          // exactly the limit is not cut
        {"Bo\nb\x01\t\x7f", "Bob"},                            // control characters never enter
        {"Zo\u00eb \U0001F431", "Zo\u00eb \U0001F431"},        // code points, not bytes
    };
    auto& hint = *find("/Canvas/NameEditor/Panel/Hint").getComponent<platform::Text>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        field.setText("");
        if (!c.typed.empty())
            platform::typeInto(engine, field.gameObject(), c.typed);
        frame();
        EXPECT_EQ(hint.text, c.cut ? "Only 16 letters fit: the rest was left out" : "Up to 16 letters");
        editor.updatePlayerName();
        EXPECT_EQ(PlayerInfo::player_Name, c.name);
        EXPECT_EQ(prefs.getString("playerName", "?"), c.name);
        EXPECT_EQ(menuBox().userName->text, c.name);
        EXPECT_EQ(popUpBox().userName->text, c.name);
    }
    // Text that reached the field without typing (the driver writes it) keeps to the same rules.
    field.setText("Eve\n\x01\t");
    editor.updatePlayerName();
    EXPECT_EQ(PlayerInfo::player_Name, "Eve");
    field.setText("\n\x01");
    editor.updatePlayerName();
    EXPECT_EQ(PlayerInfo::player_Name, "Eve") << "nothing left is no name";
    // The Save button confirms and closes the editor.
    field.setText("Grace");
    click("/Canvas/NameEditor/Panel/Save");
    EXPECT_EQ(PlayerInfo::player_Name, "Grace");
    EXPECT_FALSE(find("/Canvas/NameEditor").activeSelf());
}

// The back key closes the innermost of the profile's panels: an editor, then the pop-up under it,
// one a press; only once they are all closed does the menu's own rule open the exit prompt. The
// name editor closes as its Cancel does, keeping the name.
TEST_F(ProfileViews, TheBackKeyClosesTheInnermostPanelFirst) {
    openMenu();
    auto back = [this] {
        engine.input().pressKey("escape");
        frames(2);
    };
    auto& popUp = find("/Canvas/ProfilePopUp");
    auto& exitPrompt = find("/Canvas/ExitPrompt");
    PlayerInfo::player_Name = "Ada";
    const struct {
        const char* button;
        const char* editor;
    } editors[] = {{"EditAvatar", "/Canvas/AvatarPicker"},
                   {"EditName", "/Canvas/NameEditor"},
                   {"EditFlag", "/Canvas/FlagPicker"}};
    for (const auto& e : editors) {
        SCOPED_TRACE(e.editor);
        openPopUp();
        click(std::string("/Canvas/ProfilePopUp/Panel/") + e.button);
        auto& editor = find(e.editor);
        ASSERT_TRUE(editor.activeInHierarchy());
        if (auto* field = engine.find("/Canvas/NameEditor/Panel/NameInput"); field && editor.activeSelf())
            if (auto* input = field->getComponent<platform::InputField>())
                input->setText("Zed");
        back();
        EXPECT_FALSE(editor.activeSelf());
        EXPECT_TRUE(popUp.activeSelf()) << "one press closes one panel";
        EXPECT_FALSE(exitPrompt.activeSelf());
        back();
        EXPECT_FALSE(popUp.activeSelf());
        EXPECT_FALSE(exitPrompt.activeSelf());
        EXPECT_EQ(PlayerInfo::player_Name, "Ada");
    }
    back();
    EXPECT_TRUE(exitPrompt.activeSelf()) << "with every profile panel closed the menu's rule applies";
    back();
    EXPECT_FALSE(exitPrompt.activeSelf());
}

// A name that did not come through the field (an old store, the driver) is shown on one line, cut
// at the box's edge (and drawn from its first 64 characters only); nothing of the profile changes.
TEST_F(ProfileViews, AHugeStoredNameIsShownWithoutHarm) {
    PlayerInfo::player_Name = std::string(10000, 'W') + "\n\x01";
    PlayerInfo::SaveValues();
    openMenu();
    openPopUp();
    frames(3);
    EXPECT_EQ(menuBox().userName->text, std::string(64, 'W'));
    EXPECT_EQ(popUpBox().userName->text, std::string(64, 'W'));
    EXPECT_EQ(PlayerInfo::player_Name.size(), 10002u) << "the name itself is kept";
    EXPECT_TRUE(log.contains("Profile: the name has 10002 characters; the boxes show the first 64"));
    EXPECT_FALSE(menuBox().userName->wrap);
    EXPECT_NE(menuBox().userName->gameObject().parent()->getComponent<platform::RectMask>(), nullptr);
    EXPECT_EQ(PlayerInfo::coins, 1000);
}

using zvtest::emptyFields;

// Every button of the profile panels reaches its operation and every field the builders must
// fill is filled (the menu box has no statistics: those are the pop-up's).
TEST_F(ProfileViews, BindingsResolveAndFieldsAreFilled) {
    platform::EventBase::resetTotalUnresolved();
    openMenu();
    openPopUp();
    click("/Canvas/ProfilePopUp/Panel/EditFlag"); // builds the flag row
    frame();
    auto& root = engine.scenes().active()->root();
    EXPECT_EQ(zvtest::unresolvedBindings(root), std::vector<std::string>{});
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    EXPECT_EQ(emptyFields(popUpBox()), std::vector<std::string>{});
    EXPECT_EQ(emptyFields(menuBox(),
                          {"playerLevelValuesText", "cardsCollectedValuesText", "playerChallengesWonText"}),
              std::vector<std::string>{});
    for (const auto& sprite : menuBox().playerAvatars)
        EXPECT_NE(sprite, nullptr);
    EXPECT_EQ(emptyFields(picker()), std::vector<std::string>{});
    EXPECT_EQ(picker().outlineImages.size(), 7u);
    EXPECT_EQ(emptyFields(component<zarvello::ChangePlayerName>("/Canvas/NameEditor/Panel")),
              std::vector<std::string>{});
    auto buttons = root.getComponentsInChildren<zarvello::FlagButton>();
    ASSERT_EQ(buttons.size(), 249u);
    for (auto* b : buttons)
        ASSERT_EQ(emptyFields(*b), std::vector<std::string>{});
    EXPECT_EQ(detection().webSiteURL, "http://geoip.test/json");
}
