// The social account on the offline stand-in, through the driver as a test script would drive the
// game: the login, share and invite dialogs, the scripted answers (accept, cancel, fail, delay),
// and the next run with the stand-in's session and the cached picture.
#include "SocialFixture.h"

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "app/SocialScript.h"
#include "economy/FreePointsScript.h"
#include "menus/GameSettingsScript.h"
#include "menus/ScreenManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

using namespace zarvello;
using nlohmann::json;

namespace {

// Holds the driver beside the fixture's current run. Most requests go out as JSON text and come
// back as JSON text, while the expectations also read the game's own objects and the fixture's
// counters directly.
struct OfflineAccount : test::SocialFixture {
    std::unique_ptr<Driver> driver;

    // Starts the first run, and called again in the same test it plays the next one over the same
    // prefs. The old driver goes first because its host holds a raw pointer to the engine of the
    // run being replaced.
    void startGame() {
        driver.reset();
        startOffline();
        DriverHost host;
        host.engine = &engine();
        host.prefs = &prefs;
        host.social = [this](const std::string& request) {
            return driveOfflineSocial(run->offline, request);
        };
        driver = std::make_unique<Driver>(std::move(host));
    }
    // The driver must go before the base teardown, while the engine it points to is still there.
    void TearDown() override {
        driver.reset();
        SocialFixture::TearDown();
    }
    // For requests that must succeed: an answer without "ok" counts as a failure. The check is an
    // EXPECT, so the test goes on and the answer is still returned. A request meant to be refused
    // has to go to driver->handle directly.
    json send(const json& request) {
        json answer = json::parse(driver->handle(request.dump()));
        EXPECT_TRUE(answer.value("ok", false)) << request.dump() << " → " << answer.dump();
        return answer;
    }
    // Finds its target by component alone, with no path. Callers follow it with advance before
    // they look for a dialog or a result.
    void call(const std::string& method, json args = json::array()) {
        send({{"cmd", "call"},
              {"target", {{"component", "FacebookScript"}}},
              {"method", method},
              {"args", args}});
    }
    void advance(double seconds) { send({{"cmd", "advance"}, {"seconds", seconds}}); }
    json social() { return send({{"cmd", "social"}})["social"]; }
    // Tells only whether an object is found at the path, not whether it is shown; for that the
    // tests ask activeInHierarchy.
    bool exists(const std::string& path) { return engine().find(path) != nullptr; }
    // Takes the panel's path without a trailing slash, so "/SocialLogin/Panel" reads
    // "/SocialLogin/Panel/Cancel/Text". Nothing is checked for null, so the dialog must be open.
    platform::Color cancelLabel(const std::string& panel) {
        return engine().find(panel + "/Cancel/Text")->getComponent<platform::Text>()->color;
    }
};

TEST_F(OfflineAccount, TheLoginDialogConnectsWithTheTypedName) {
    startGame();
    call("CollectConnectBonus");
    advance(0.1);
    ASSERT_TRUE(exists("/SocialLogin/Panel/Allow"));
    EXPECT_EQ(cancelLabel("/SocialLogin/Panel"), platform::colors::white) << "red buttons carry white text";
    send({{"cmd", "type"}, {"path", "/SocialLogin/Panel/Name"}, {"text", "Grace"}});
    send({{"cmd", "click"}, {"path", "/SocialLogin/Panel/Allow"}});
    advance(0.5);
    EXPECT_FALSE(exists("/SocialLogin"));
    EXPECT_EQ(PlayerInfo::player_Name, "Grace");
    EXPECT_EQ(PlayerInfo::playerAvatarID, 6);
    EXPECT_EQ(fbConnect(), 1);
    // An ASSERT, as the next line dereferences the photo.
    ASSERT_TRUE(account().PlayerPhoto);
    EXPECT_EQ(account().PlayerPhoto->width, 256);
    EXPECT_NE(cachedPicture(), "");
    // The counter is not reset in this test, so the second login further down brings it to 2.
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(social()["name"], "Grace");

    // Log out and in again (the dialog again, as the session is gone): connected and announced
    // again; the free rewards pay nothing the second time.
    int coins = PlayerInfo::coins;
    // Counts the profile boxes in the active scene that show the account's photo. The sprite is
    // tested first because after a log out both sides may be null, and two nulls compare equal: a
    // box without a picture would then count as showing the photo.
    auto boxesShowingThePhoto = [&] {
        int n = 0;
        for (auto* box : engine().scenes().active()->root().getComponentsInChildren<Profile>())
            n += box->userImage->sprite && box->userImage->sprite == account().PlayerPhoto;
        return n;
    };
    advance(0.1);
    // Without at least one box showing the photo here, the count of zero after the log out would
    // prove nothing.
    EXPECT_GT(boxesShowingThePhoto(), 0);
    call("LogOutFB");
    EXPECT_FALSE(social()["loggedIn"].get<bool>());
    // The menu's profile box goes back to the built-in avatar at once, not at its next opening.
    advance(0.1);
    EXPECT_EQ(boxesShowingThePhoto(), 0);
    call("FBLogin");
    advance(0.1);
    ASSERT_TRUE(exists("/SocialLogin"));
    send({{"cmd", "type"}, {"path", "/SocialLogin/Panel/Name"}, {"text", "Grace"}});
    send({{"cmd", "click"}, {"path", "/SocialLogin/Panel/Allow"}});
    advance(0.5);
    EXPECT_EQ(fbConnect(), 1);
    EXPECT_EQ(connected, 2);
    // The coins were read after the first login, so whatever that one paid is already in the
    // number and any difference comes from the second.
    EXPECT_EQ(PlayerInfo::coins, coins);
}

// A later run after a log out: connecting from the settings turns its button to "Connected" when
// the login answers (so the next press logs out rather than connecting), and connecting from the
// free rewards hides their connect button and announces it; the bonus is not paid again.
TEST_F(OfflineAccount, ConnectingAgainOnALaterRunIsShownEverywhereAndPaysNothing) {
    startGame();
    // The script is set before the call, so the login is answered without a click in the dialog.
    send({{"cmd", "social"}, {"answer", "accept"}, {"name", "Grace"}});
    call("CollectConnectBonus");
    advance(0.5);
    ASSERT_EQ(fbConnect(), 1);
    call("LogOutFB");
    startGame(); // the next run
    // The log out must have carried over to this run, or the first press in the settings would log
    // out instead of connecting.
    ASSERT_EQ(fbConnect(), 0);
    int coins = PlayerInfo::coins;
    // Taken after the second startGame, so that both references belong to the run under test and
    // not to the one it replaced.
    auto& menu = *ScreenManager::instance;
    auto& rewards = *FreePointsScript::instance;
    // The path comes from the object itself, so the test does not depend on where the menus place
    // their buttons.
    auto clickOn = [&](platform::GameObject& o) { send({{"cmd", "click"}, {"path", o.path()}}); };

    menu.ShowSettings();
    advance(0.1);
    // Read only once the settings screen has been opened and a frame has passed.
    auto& settings = *GameSettingsScript::instance;
    ASSERT_EQ(settings.facebookButtonText->text, "Disconnected");
    // Scripted anew, as one scripted answer serves one login and the earlier one was spent in the
    // previous run.
    send({{"cmd", "social"}, {"answer", "accept"}, {"name", "Grace"}});
    clickOn(settings.facebookButton->gameObject()); // connects, through the login
    advance(0.5);
    EXPECT_EQ(fbConnect(), 1);
    EXPECT_EQ(settings.facebookButtonText->text, "Connected");
    clickOn(settings.facebookButton->gameObject()); // logs out
    advance(0.1);
    EXPECT_EQ(fbConnect(), 0);
    EXPECT_EQ(settings.facebookButtonText->text, "Disconnected");
    // Both screens are closed by hand so that the bonus screen found active at the end was opened
    // by the connection from the free rewards, not left from the one in the settings.
    rewards.bonusCoinsScreen->setActive(false);
    menu.SettingsScreen->setActive(false);

    menu.ShowFreeCashPanel();
    advance(0.1);
    ASSERT_TRUE(rewards.ConnectFB[0]->activeInHierarchy());
    clickOn(*rewards.ConnectFB[0]);
    advance(0.5);
    EXPECT_EQ(fbConnect(), 1);
    EXPECT_FALSE(rewards.ConnectFB[0]->activeInHierarchy());
    EXPECT_TRUE(rewards.bonusCoinsScreen->activeInHierarchy());
    EXPECT_EQ(PlayerInfo::coins, coins);
}

TEST_F(OfflineAccount, CancellingTheLoginDialogChangesNothing) {
    startGame();
    // Taken after the start, so what start-up writes is already in it. Comparing whole snapshots
    // catches a change to any key, not just the connect flag.
    const auto before = prefs.snapshot();
    call("CollectConnectBonus");
    advance(0.1);
    send({{"cmd", "click"}, {"path", "/SocialLogin/Panel/Cancel"}});
    advance(0.5);
    EXPECT_FALSE(exists("/SocialLogin"));
    EXPECT_EQ(prefs.snapshot(), before);
    EXPECT_FALSE(account().isFBConnected);
    EXPECT_TRUE(logged("Facebook login cancelled"));
}

TEST_F(OfflineAccount, AFailedLoginLogsTheErrorTextAndChangesNothing) {
    startGame();
    const std::string name = PlayerInfo::player_Name;
    const auto before = prefs.snapshot();
    // The error text given here has to come out unchanged at the end of the logged line.
    send({{"cmd", "social"}, {"answer", "fail"}, {"error", "the network is down"}});
    call("CollectConnectBonus");
    advance(0.5);
    EXPECT_TRUE(logged("Error in Facebook login the network is down"));
    EXPECT_EQ(PlayerInfo::player_Name, name);
    EXPECT_EQ(prefs.snapshot(), before);
    EXPECT_FALSE(account().PlayerPhoto);
    EXPECT_EQ(social()["scripted"], 0) << "the scripted answer was used";
}

TEST_F(OfflineAccount, SharesPublishOnlyACompletedBonusShare) {
    startGame();
    struct Case {
        const char* what;
        json script; // null: answer in the dialog
        const char* click;
        const char* method;
        json args;
        // An empty list means nothing was published. Ordinary shares are published too, but with
        // false, which keeps them apart from the bonus share.
        std::vector<bool> published; // isBonusShare of each share published
    };
    // The order matters at the end: the last share is read after the loop, so the loss has to stay
    // the final row.
    const Case cases[] = {
        {"bonus share cancelled", {{"answer", "cancel"}}, nullptr, "CollectShareBonus", json::array(), {}},
        {"bonus share failed", {{"answer", "fail"}}, nullptr, "CollectShareBonus", json::array(), {}},
        {"bonus share posted", {{"answer", "accept"}}, nullptr, "CollectShareBonus", json::array(), {true}},
        {"bonus share cancelled in the dialog",
         nullptr,
         "/SocialShare/Panel/Cancel",
         "CollectShareBonus",
         json::array(),
         {}},
        {"bonus share posted in the dialog",
         nullptr,
         "/SocialShare/Panel/PostButton",
         "CollectShareBonus",
         json::array(),
         {true}},
        {"a duel win shared",
         {{"answer", "accept"}},
         nullptr,
         "ShareOnFacebookLocalWinner",
         json::array({200}),
         {false}},
        {"a draw shared", {{"answer", "accept"}}, nullptr, "ShareOnFacebookGameDraw", json::array(), {false}},
        {"a loss shared",
         {{"answer", "accept"}},
         nullptr,
         "ShareOnFacebookRemoteWinner",
         json::array(),
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shares pile up across cases, so without this each case would also see those of the rows
        // before it.
        shares.clear();
        // The script is copied because the table is const and the request needs its "cmd" added.
        // With a null script nothing is sent, and the dialog waits for the click.
        if (!c.script.is_null()) {
            json request = c.script;
            request["cmd"] = "social";
            send(request);
        }
        call(c.method, c.args);
        advance(0.1);
        if (c.click) {
            ASSERT_TRUE(exists("/SocialShare"));
            send({{"cmd", "click"}, {"path", c.click}});
            advance(0.1);
        }
        // In the scripted cases this shows that no dialog is left waiting; in the clicked ones,
        // that the click closed it.
        EXPECT_FALSE(exists("/SocialShare"));
        EXPECT_EQ(shares, c.published);
    }
    json last = social()["lastShare"];
    EXPECT_EQ(last["title"], "I loss!");
    EXPECT_EQ(last["contentUrl"], "https://zarvello.example/store");
}

// A second share asked for while the first one's dialog is open replaces it; the new dialog must
// stay and answer (replacing the call used to close every dialog, the new one too).
TEST_F(OfflineAccount, ASecondShareReplacesTheFirstAndItsDialogStays) {
    startGame();
    call("CollectShareBonus");
    advance(0.1);
    call("ShareOnFacebookGameDraw");
    advance(0.1);
    ASSERT_TRUE(exists("/SocialShare/Panel/PostButton"));
    // Checked before the click, to show that the open dialog is the draw's and not the bonus
    // share's.
    EXPECT_EQ(engine().find("/SocialShare/Panel/Post/PostTitle")->getComponent<platform::Text>()->text,
              "Its a draw!");
    send({{"cmd", "click"}, {"path", "/SocialShare/Panel/PostButton"}});
    advance(0.1);
    // One entry, and false: the replaced bonus share published nothing, and the draw published
    // once.
    EXPECT_EQ(shares, std::vector<bool>{false});
    EXPECT_EQ(social()["lastShare"]["title"], "Its a draw!");
}

TEST_F(OfflineAccount, TheDuelWinShareCarriesTheCoins) {
    startGame();
    send({{"cmd", "social"}, {"answer", "accept"}});
    // The argument ends up in the description, where 200 becomes "a game of 200 coins"; the title
    // carries no amount.
    call("ShareOnFacebookLocalWinner", json::array({200}));
    advance(0.1);
    json last = social()["lastShare"];
    EXPECT_EQ(last["title"], "Just won a game!");
    EXPECT_EQ(last["description"], "Just won a game of 200 coins and it was awesome. Give it a try ... You "
                                   "would definitely love it !!!");
}

TEST_F(OfflineAccount, AnInvitationToThreeFriendsPublishesOnce) {
    startGame();
    send({{"cmd", "social"}, {"answer", "accept"}, {"friends", 3}});
    call("InviteAFriendBonus");
    advance(0.1);
    EXPECT_EQ(invited, 1);
    json last = social()["lastInvitation"];
    EXPECT_EQ(last["to"].size(), 3u);
    EXPECT_EQ(last["message"], "Hi, Play Zarvello, is a very exciting game!");

    // In the dialog: three friends ticked, then Send.
    invited = 0;
    call("InviteAFriendBonus");
    advance(0.1);
    ASSERT_TRUE(exists("/SocialInvite/Panel/Friends/Friend1"));
    for (const char* row : {"Friend1", "Friend4", "Friend7"})
        send({{"cmd", "click"}, {"path", std::string("/SocialInvite/Panel/Friends/") + row}});
    send({{"cmd", "click"}, {"path", "/SocialInvite/Panel/Send"}});
    advance(0.1);
    EXPECT_EQ(invited, 1);
    json to = social()["lastInvitation"]["to"];
    const auto& friends = platform::OfflineSocialSdk::generatedFriends();
    // Rows are numbered from 1 and the generated list from 0, so Friend1, Friend4 and Friend7 are
    // entries 0, 3 and 6. The comparison also fixes their order.
    EXPECT_EQ(to, json::array({friends[0].id, friends[3].id, friends[6].id}));

    // Cancelled, sent to nobody, or failed: nothing.
    invited = 0;
    // The counter is checked once, after all four attempts, so a single one that published would
    // fail the test.
    send({{"cmd", "social"}, {"answer", "cancel"}});
    call("InviteAFriendBonus");
    send({{"cmd", "social"}, {"answer", "accept"}, {"friends", 0}});
    call("InviteAFriendBonus");
    advance(0.1);
    send({{"cmd", "social"}, {"answer", "fail"}});
    call("InviteAFriendBonus");
    advance(0.1);
    call("InviteAFriendBonus");
    advance(0.1);
    send({{"cmd", "click"}, {"path", "/SocialInvite/Panel/Send"}}); // nobody ticked
    advance(0.1);
    EXPECT_EQ(invited, 0);
}

// The stand-in's dialogs say plainly that nothing leaves the game, above their buttons, and the
// friends offered never include the player: logged in as "ada", Ada is not listed, and twelve
// friends still are. Send with nobody ticked gets an answer too.
TEST_F(OfflineAccount, TheShareAndInviteDialogsSayNothingIsSentAndNeverListThePlayer) {
    startGame();
    send({{"cmd", "social"}, {"answer", "accept"}, {"name", "ada"}});
    call("CollectConnectBonus");
    advance(0.5);
    ASSERT_EQ(social()["name"], "ada");
    struct Case {
        const char* method;
        const char* dialog;
        const char* note;
        const char* button;
    };
    const Case cases[] = {
        {"CollectShareBonus", "/SocialShare", "Offline mode: nothing is posted anywhere.", "PostButton"},
        {"InviteAFriendBonus", "/SocialInvite", "Offline mode: no invitation is sent to anyone.", "Send"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        call(c.method);
        advance(0.1);
        const std::string panel = std::string(c.dialog) + "/Panel";
        platform::GameObject* note = engine().find(panel + "/Note");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getComponent<platform::Text>()->text, c.note);
        // The checks below take y as growing downwards: the note's bottom edge, y + h, may touch
        // the button's top but not pass it. A note at y 100 with height 30 needs a button at 130
        // or more.
        platform::Rect line = note->worldRect(), box = engine().find(panel)->worldRect(),
                       button = engine().find(panel + "/" + c.button)->worldRect();
        EXPECT_GE(line.y, box.y);
        EXPECT_LE(line.y + line.h, button.y) << "the note lies above the buttons";
        EXPECT_LE(button.y + button.h, box.y + box.h) << "the buttons stay inside the panel";
        EXPECT_EQ(cancelLabel(panel), platform::colors::white) << "red buttons carry white text";
        if (std::string(c.dialog) == "/SocialInvite") {
            platform::GameObject* list = engine().find(panel + "/Friends");
            ASSERT_NE(list, nullptr);
            // The count is checked as well as the names, so leaving the player out must not make
            // the list shorter.
            EXPECT_EQ(list->childCount(), 12u);
            for (std::size_t i = 0; i < list->childCount(); ++i)
                EXPECT_NE(list->child(i)->findChild("Name")->getComponent<platform::Text>()->text, "Ada");
            // Send with nobody ticked says what is missing and keeps the dialog.
            send({{"cmd", "click"}, {"path", panel + "/Send"}});
            advance(0.1);
            ASSERT_TRUE(exists(panel));
            EXPECT_TRUE(engine().find(panel + "/Hint")->activeInHierarchy());
            EXPECT_FALSE(note->activeInHierarchy()) << "the hint takes the note's row";
            EXPECT_EQ(invited, 0);
        }
        // Closes the dialog before the next case; the invite dialog is still open here because the
        // empty Send kept it.
        send({{"cmd", "click"}, {"path", panel + "/Cancel"}});
        advance(0.1);
    }
}

TEST_F(OfflineAccount, ADelayedAnswerArrivesAfterItsDelay) {
    startGame();
    send({{"cmd", "social"}, {"answer", "accept"}, {"name", "Lin"}, {"delay", 2}});
    call("CollectConnectBonus");
    // Halfway through the delay of 2 seconds nothing may have changed yet. The second advance
    // brings the total to 2.5, past the delay.
    advance(1.0);
    EXPECT_NE(PlayerInfo::player_Name, "Lin");
    EXPECT_FALSE(social()["loggedIn"].get<bool>());
    advance(1.5);
    EXPECT_EQ(PlayerInfo::player_Name, "Lin");
    EXPECT_EQ(fbConnect(), 1);
}

// The social SDK may be up before the account starts (the platform started it): then the start
// step logs back in only a player who connected before.
TEST_F(OfflineAccount, AnSdkAlreadyUpLogsInOnlyAConnectedPlayer) {
    for (int connectedBefore : {0, 1}) {
        SCOPED_TRACE(connectedBefore);
        // Both passes begin with empty prefs, so the connect flag set next is the only stored
        // value that differs between them.
        prefs.deleteAll();
        prefs.setInt("FB_Connect", connectedBefore);
        driver.reset();
        // Builds the run by hand instead of through startOffline, so that the SDK can be
        // initialised before the account starts.
        start([&](Run& r) {
            auto offline = std::make_unique<platform::OfflineSocialSdk>(r.engine, &prefs, &codec);
            offline->setDialogs(&r.dialogs);
            offline->initialise({}).detach(); // done in the first frame's completions, before any start step
            // The plain pointer must be taken before the move, which leaves the local one null.
            // The run owns the SDK through social; offline only points to it, for the driver's
            // requests.
            r.offline = offline.get();
            r.social = std::move(offline);
        });
        DriverHost host;
        host.engine = &engine();
        host.prefs = &prefs;
        host.social = [this](const std::string& request) {
            return driveOfflineSocial(run->offline, request);
        };
        driver = std::make_unique<Driver>(std::move(host));
        advance(0.2);
        EXPECT_EQ(exists("/SocialLogin"), connectedBefore == 1)
            << "a guest is never asked at start-up; a connected player without a session is";
        // The loop value is also the expected count: 0 dialogs for the guest, 1 for the connected
        // player.
        EXPECT_EQ(social()["dialogsShown"], connectedBefore);
    }
}

TEST_F(OfflineAccount, BadScriptsAreRefusedAndChangeNothing) {
    startGame();
    // Each script is taken by value, as the list's elements are const and "cmd" is still to be
    // added.
    for (json bad :
         {json{{"answer", "maybe"}}, json{{"answer", 3}}, json{{"answer", "accept"}, {"friends", -1}},
          json{{"answer", "accept"}, {"delay", "soon"}}, json{{"answer", "accept"}, {"name", 7}}}) {
        bad["cmd"] = "social";
        // Goes round send, which expects success. The default for "ok" is true here, the reverse
        // of send's, so an answer without it fails the test.
        json answer = json::parse(driver->handle(bad.dump()));
        EXPECT_FALSE(answer.value("ok", true)) << bad.dump();
        EXPECT_TRUE(answer.contains("error"));
    }
    // A refused script must not stay behind as a waiting answer, or it would reply to a later
    // dialog.
    EXPECT_EQ(social()["scripted"], 0);
}

TEST_F(OfflineAccount, TheNextRunKeepsTheSessionAndShowsTheCachedPicture) {
    startGame();
    send({{"cmd", "social"}, {"answer", "accept"}, {"name", "Ada"}});
    call("CollectConnectBonus");
    advance(0.5);
    ASSERT_NE(cachedPicture(), "");

    // Emptied so that the "Already Logged In" found below can only come from the second run.
    log.clear();
    startGame();
    // Checked before any time is advanced, so the picture is there ahead of the login's answer.
    EXPECT_TRUE(account().PlayerPhoto) << "the cache is read at start-up";
    advance(0.5);
    EXPECT_TRUE(logged("Already Logged In"));
    EXPECT_EQ(PlayerInfo::player_Name, "Ada");
    EXPECT_EQ(PlayerInfo::playerAvatarID, 6);
    EXPECT_EQ(social()["dialogsShown"], 0);
    EXPECT_EQ(connected, 1) << "only the first run's login";
}

} // namespace
