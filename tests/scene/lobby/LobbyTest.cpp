// "MultiPlayerLobby" on the null backend with the game's room client on the real room service in
// memory (tests/support/MemoryNexo.h), with 1/60 s frames and the service's clock moving with them.
// The second player is a script on a client of its own.
#include <gtest/gtest.h>

#include "core/Amount.h"
#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "duel/DuelProperties.h"
#include "duel/MatchSelectionInventory.h"
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerLobbyScript.h"
#include "economy/Wallet.h"
#include "nexo/client/Client.h"
#include "platform/ads/HouseAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/codec/ImageCodec.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/render/ArtCatalog.h"
#include "platform/render/Flags.h"
#include "platform/room/NexoRoomClient.h"
#include "platform/social/SocialSdk.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/MultiPlayerLobbyScene.h"
#include "scenes/SceneList.h"
#include "tests/support/MemoryNexo.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/Wiring.h"

using namespace zarvello;
namespace duelkeys = zarvello::duel;

namespace {

using zvtest::frameTime;

// Records what the scripted second player is told.
struct PeerEvents : nexo::ClientListener {
    int joined = 0, joinFailed = 0, created = 0;
    std::vector<std::string> roomKeys;
    void onJoinedRoom() override { ++joined; }
    void onJoinRandomFailed(nexo::ErrorCode, const std::string&) override { ++joinFailed; }
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override {
        for (auto& [key, value] : changed)
            roomKeys.push_back(key);
    }
};

// A player the test scripts: a client of the service, pumped by hand (the service's clock stays).
struct ScriptedPlayer : nexo::Client {
    explicit ScriptedPlayer(zvtest::MemoryNexo& s) : nexo::Client(nexo::ClientSettings{}, s), service(s) {
        setAppVersion(std::string(duelkeys::appVersion));
    }
    void pump() {
        service.advance(0);
        poll();
    }
    zvtest::MemoryNexo& service;
};

class Lobby : public ::testing::Test, public zvtest::HeadlessDevice {
  public:
    platform::SpriteLibrary library;
    zvtest::MemoryNexo service;
    std::unique_ptr<platform::Engine> engine;
    std::unique_ptr<platform::UiSystem> ui;
    std::unique_ptr<platform::NexoRoomClient> client;
    zvtest::MemoryLink* link = nullptr; // the lobby client's
    ScriptedPlayer peer{service};
    PeerEvents peerEvents;

    void SetUp() override {
        platform::setLog(&log);
        platform::registerArt(library, {.deckSize = 0});
        platform::setSprites(&library);
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        PlayerInfo::Init();
        PlayerInfo::player_Name = "Guest_42";
        PlayerInfo::player_Level = 3;
        PlayerInfo::flagName = "fr";
        MultiplayerBotScript::resetTimerForTest();
        engine = std::make_unique<platform::Engine>();
        ui = std::make_unique<platform::UiSystem>(*engine);
        serve(*engine);
        engine->random().seed(11);
        client = std::make_unique<platform::NexoRoomClient>(
            *engine, platform::NexoRoomSettings{"memory://nexo/"}, service);
        link = &service.lastLink();
        auto blank = [](platform::Scene&) {};
        engine->scenes().setBuildList({{ProductInfo::SplashScene, blank},
                                       {ProductInfo::MainMenu, blank},
                                       {ProductInfo::SinglePlayer, blank},
                                       {ProductInfo::MultiplayerLobby, buildMultiPlayerLobbyScene},
                                       {ProductInfo::MultiPlayerGamePlay, blank}});
        peer.setNickname("Ada");
        peer.addListener(&peerEvents);
    }
    void TearDown() override {
        peer.removeListener(&peerEvents);
        engine->scenes().unloadAll();
        EXPECT_EQ(MultiplayerLobbyScript::instance, nullptr);
        EXPECT_EQ(MatchSelectionInventory::instance, nullptr);
        client.reset();
        ui.reset();
        engine.reset();
        PlayerInfo::bind(nullptr, nullptr);
        PlayerInfo::resetForTest();
        MultiplayerBotScript::resetTimerForTest();
        platform::setSprites(nullptr);
        platform::setLog(nullptr);
    }

    void frame() {
        service.advance(frameTime);
        engine->tick(frameTime);
        peer.pump();
    }
    void seconds(double s) {
        for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i)
            frame();
    }
    void pressBack() {
        engine->input().pressKey("escape");
        frame();
    }
    // Opens the lobby and lets it connect.
    MultiplayerLobbyScript& openLobby() {
        engine->start();
        engine->scenes().load(ProductInfo::MultiplayerLobby);
        seconds(0.2);
        EXPECT_NE(MultiplayerLobbyScript::instance, nullptr);
        return *MultiplayerLobbyScript::instance;
    }
    void reopenLobby() {
        engine->scenes().load(ProductInfo::MainMenu);
        frame();
        engine->scenes().load(ProductInfo::MultiplayerLobby);
        seconds(0.2);
    }
    MultiplayerLobbyScript& lobby() { return *MultiplayerLobbyScript::instance; }
    platform::GameObject& find(const std::string& path) {
        platform::GameObject* o = engine->find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    void clickStake(int row) {
        platform::click(*engine,
                        find("/Canvas/GamePanel/MatchSelection/Stakes/" + std::to_string(row) + "/Play"));
        frame();
    }
    void peerJoins(int fee) {
        peer.connect();
        peer.pump();
        peer.joinRandom({duelkeys::WinCoins(fee)}, duelkeys::maxPlayers);
        peer.pump();
        if (peer.inRoom())
            peer.setPlayerProperties(peer.currentRoom()->localActor,
                                     duelkeys::profileWrite(2, "jp", 9, "Ada"));
    }
    // The scenes the lobby asked the room to load.
    std::vector<std::string> loadedScenes() const {
        std::vector<std::string> out;
        for (const auto& r : link->all<nexo::LoadSceneRequest>())
            out.push_back(r.scene);
        return out;
    }
    const nexo::RoomView& roomOfLobby() {
        const nexo::RoomView* v = client->currentRoom();
        EXPECT_NE(v, nullptr);
        return *v;
    }
    bool shown(platform::GameObject* o) const { return o && o->activeInHierarchy(); }
};

} // namespace

// Every button of the scene reaches its operation and every field of the lobby is wired.
TEST_F(Lobby, BindingsResolveAndTheStakeTableIsBuilt) {
    openLobby();
    EXPECT_EQ(zvtest::unresolvedBindings(engine->scenes().active()->root()), std::vector<std::string>{});
    auto& l = lobby();
    for (void* field : std::initializer_list<void*>{l.gamePanel,
                                                    l.gamePanel_matchSelection,
                                                    l.gamePanel_playerSelection,
                                                    l.connectingPanel,
                                                    l.reconnectPanel,
                                                    l.playerSelectionBackButton,
                                                    l.localPlayerProfile,
                                                    l.remotePlayerProfile,
                                                    l.loacalPlayerCoinsGameObject,
                                                    l.remotePlayerCoinsGameObject,
                                                    l.rewardPlayerCoinsGameObject,
                                                    l.matchPlayerCoinsAnimation,
                                                    l.randomPlayersAnimation,
                                                    l.localPlayerCoinsText,
                                                    l.remotePlayerCoinsText,
                                                    l.rewardPlayerCoinsText,
                                                    l.localPlayerExperience,
                                                    l.errorMessageLabel,
                                                    l.waitingPlayerText,
                                                    l.startCountdown})
        EXPECT_NE(field, nullptr);

    // Every button, shown or not, is a touch target of at least 96×96 reference pixels.
    for (auto* button : engine->scenes().active()->root().getComponentsInChildren<platform::Button>()) {
        platform::Rect r = button->gameObject().worldRect();
        EXPECT_GE(r.w, 96) << button->gameObject().path();
        EXPECT_GE(r.h, 96) << button->gameObject().path();
    }
    // Connected: the stake choice, one button per row in table order, named after the row.
    EXPECT_TRUE(shown(l.gamePanel_matchSelection));
    EXPECT_FALSE(shown(l.connectingPanel));
    auto& row = find("/Canvas/GamePanel/MatchSelection/Stakes");
    ASSERT_EQ(row.childCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        auto* button = row.child(i)->getComponent<MatchSelectionButton>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(row.child(i)->name(), std::to_string(i));
        EXPECT_EQ(button->buttonId, static_cast<int>(i));
        EXPECT_EQ(button->totalCards, stakeTable[i].cards);
        EXPECT_EQ(button->prizeValueText->text, zarvello::core::amountText(stakeTable[i].prize));
        EXPECT_EQ(button->entryFeeValueText->text, zarvello::core::amountText(stakeTable[i].entryFee));
        EXPECT_EQ(button->totalCardsValueText->text, std::to_string(stakeTable[i].cards));
        EXPECT_EQ(stakeTable[i].prize, 2 * stakeTable[i].entryFee)
            << "the prize shown is what the winner gets";
    }
    EXPECT_EQ(client->appVersion(), "0.1.5");
    EXPECT_EQ(client->nickname(), "Guest_42");
    ASSERT_TRUE(client->authValues());
    EXPECT_EQ(client->authValues()->userId, "Guest_42") << "a guest is identified by its nickname";
    // The local card.
    EXPECT_EQ(l.localPlayerProfile->userName->text, "Guest_42");
    EXPECT_EQ(l.localPlayerProfile->playerXP->text, "3");
    EXPECT_TRUE(l.localPlayerProfile->flagImage->enabled());
    EXPECT_EQ(l.localPlayerProfile->flagImage->sprite, platform::flagSprite("fr"));
}

// The same stake: one room, created by the first and found by the second; the creator (the master
// client) writes "StartTime" when the second enters, both countdowns run from it, and at its end
// the master takes the room into the duel scene. A different stake never meets it.
TEST_F(Lobby, SameStakeMeetsInOneRoomAndTheMasterStartsTheCountdown) {
    openLobby();
    int coins = PlayerInfo::coins;
    clickStake(0);
    seconds(0.1);
    EXPECT_EQ(PlayerInfo::coins, coins - stakeTable[0].entryFee);
    EXPECT_EQ(PlayerInfo::multPlayerTotalRings, stakeTable[0].cards);
    ASSERT_EQ(service.roomCount(), 1u);
    EXPECT_TRUE(client->isMasterClient());
    const auto& created = roomOfLobby();
    EXPECT_EQ(created.maxPlayers, 2);
    EXPECT_EQ(created.playerTtlMs, 5000);
    EXPECT_EQ(created.emptyRoomTtlMs, 60000);
    EXPECT_EQ(created.lobbyProperties, std::vector<std::string>{"WinCoins"});
    EXPECT_EQ(*duelkeys::get(created.properties, duelkeys::WinCoins), 100);
    const auto* me = created.localMember();
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(*duelkeys::get(me->properties, duelkeys::FlagName), "fr");
    EXPECT_EQ(*duelkeys::get(me->properties, duelkeys::XP), 3);
    EXPECT_EQ(*duelkeys::get(me->properties, duelkeys::FB), "Guest_42");
    EXPECT_TRUE(shown(lobby().randomPlayersAnimation));
    EXPECT_FALSE(shown(lobby().connectingPanel));

    // Another stake finds no room.
    ScriptedPlayer stranger{service};
    stranger.connect();
    stranger.pump();
    stranger.joinRandom({duelkeys::WinCoins(250)}, 2);
    stranger.pump();
    EXPECT_FALSE(stranger.inRoom());
    EXPECT_EQ(service.roomCount(), 1u);

    // The same stake joins it.
    seconds(3);
    double entered = service.roomTime(roomOfLobby().name);
    peerJoins(100);
    ASSERT_TRUE(peer.inRoom());
    EXPECT_EQ(service.roomCount(), 1u);
    EXPECT_EQ(peer.currentRoom()->name, roomOfLobby().name);
    seconds(0.1);
    const float* start = duelkeys::get(roomOfLobby().properties, duelkeys::StartTime);
    ASSERT_NE(start, nullptr) << "the master writes StartTime as a float";
    EXPECT_NEAR(*start, entered, 0.1);
    EXPECT_EQ(std::count(peerEvents.roomKeys.begin(), peerEvents.roomKeys.end(), "StartTime"), 1);
    // The cards: the opponent's name, flag and level, the stakes moved into the prize.
    auto& remote = *lobby().remotePlayerProfile;
    EXPECT_EQ(remote.userName->text, "Ada");
    EXPECT_EQ(remote.playerXP->text, "9");
    EXPECT_EQ(remote.flagImage->sprite, platform::flagSprite("jp"));
    EXPECT_EQ(remote.userImage->sprite, remote.playerAvatars[2]);
    EXPECT_EQ(lobby().rewardPlayerCoinsText->text, "200");
    EXPECT_EQ(lobby().localPlayerCoinsText->text, "0");
    EXPECT_FALSE(shown(lobby().randomPlayersAnimation));
    EXPECT_FALSE(shown(lobby().playerSelectionBackButton));
    EXPECT_TRUE(lobby().startCountdown->isTimerRunning);

    seconds(2.4);
    EXPECT_EQ(lobby().startCountdown->Text->text, "Game starts in 3 seconds");
    EXPECT_TRUE(loadedScenes().empty());
    seconds(2.7);
    EXPECT_EQ(loadedScenes(), std::vector<std::string>{ProductInfo::MultiPlayerGamePlay});
    EXPECT_FALSE(peer.currentRoom()->isOpen) << "the room is closed before the switch";
    EXPECT_FALSE(service.isOpenAndVisible(peer.currentRoom()->name));
    seconds(0.1);
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MultiPlayerGamePlay);
    EXPECT_FALSE(PlayerInfo::isBotModeActive);
}

// The waiting view: an empty pot until the opponent comes, and once the start countdown runs its
// line alone says what comes next (the waiting line keeps its words but is not drawn).
TEST_F(Lobby, TheCountdownLineReplacesTheWaitingLine) {
    openLobby();
    clickStake(0);
    seconds(0.5);
    auto* waiting = lobby().waitingPlayerText;
    EXPECT_EQ(lobby().rewardPlayerCoinsText->text, "0");
    EXPECT_EQ(
        engine->find("/Canvas/GamePanel/PlayerSelection/Prize/Label")->getComponent<platform::Text>()->text,
        "Prize pot");
    seconds(3);
    peerJoins(100);
    seconds(0.1);
    ASSERT_TRUE(lobby().startCountdown->isTimerRunning);
    frame();
    EXPECT_EQ(waiting->text, "Waiting for other player");
    EXPECT_FALSE(waiting->isActiveAndEnabled());
    EXPECT_TRUE(lobby().startCountdown->Text->isActiveAndEnabled());
    EXPECT_EQ(lobby().rewardPlayerCoinsText->text, "200");
}

// Joining a room someone else made: this member is not the master and writes no "StartTime"; the
// master's value starts its countdown, and at the end it waits for the master's scene switch.
TEST_F(Lobby, TheMemberWhoArrivesWritesNothingAndFollows) {
    peer.connect();
    peer.pump();
    nexo::RoomOptions options;
    options.properties = {duelkeys::WinCoins(250)};
    options.lobbyProperties = {"WinCoins"};
    peer.createRoom(options);
    peer.pump();
    openLobby();
    clickStake(1);
    seconds(0.1);
    ASSERT_TRUE(client->inRoom());
    EXPECT_FALSE(client->isMasterClient());
    EXPECT_EQ(service.roomCount(), 1u);
    EXPECT_EQ(duelkeys::get(roomOfLobby().properties, duelkeys::StartTime), nullptr);
    // A value from long ago (a member that got it late) expires in the next frame.
    peer.setRoomProperties({duelkeys::StartTime(duelkeys::narrowTime(peer.serverTime() - 30))});
    frame();
    frame();
    EXPECT_FALSE(lobby().startCountdown->isTimerRunning);
    EXPECT_TRUE(logged("Timer is expired"));
    log.clear();
    peer.setRoomProperties({duelkeys::StartTime(duelkeys::narrowTime(peer.serverTime()))});
    seconds(4.9);
    EXPECT_TRUE(lobby().startCountdown->isTimerRunning);
    seconds(0.2);
    EXPECT_FALSE(lobby().startCountdown->isTimerRunning);
    EXPECT_TRUE(loadedScenes().empty()) << "only the master switches the room";
    EXPECT_TRUE(logged("Timer is expired"));
}

// Too few coins: the message, nothing paid, no room asked for. Exactly the fee is enough.
TEST_F(Lobby, TooFewCoinsShowsTheMessageAndPaysNothing) {
    openLobby();
    PlayerInfo::coins = stakeTable[2].entryFee - 1;
    PlayerInfo::SaveValues();
    clickStake(2);
    seconds(0.1);
    EXPECT_EQ(lobby().errorMessageLabel->text, "Not enough coins to start the match");
    EXPECT_EQ(PlayerInfo::coins, stakeTable[2].entryFee - 1);
    EXPECT_EQ(prefs.getInt("coins", -1), stakeTable[2].entryFee - 1);
    EXPECT_EQ(link->count<nexo::JoinRandomRequest>(), 0);
    EXPECT_EQ(link->count<nexo::CreateRoomRequest>(), 0);
    EXPECT_TRUE(shown(lobby().gamePanel_matchSelection));

    PlayerInfo::coins = stakeTable[2].entryFee;
    clickStake(2);
    seconds(0.1);
    EXPECT_EQ(PlayerInfo::coins, 0);
    EXPECT_EQ(prefs.getInt("coins", -1), 0) << "the fee is saved at once";
    EXPECT_EQ(prefs.getInt(economy::Wallet::PENDING_STAKE_KEY, 0), stakeTable[2].entryFee)
        << "with the stake a crash would give back";
    EXPECT_EQ(PlayerInfo::currentLevel, 4);
    EXPECT_TRUE(client->inRoom());

    // The back button gives it back.
    platform::click(*engine, *lobby().playerSelectionBackButton);
    seconds(0.2);
    EXPECT_EQ(PlayerInfo::coins, stakeTable[2].entryFee);
    EXPECT_FALSE(prefs.hasKey(economy::Wallet::PENDING_STAKE_KEY));
    EXPECT_FALSE(client->inRoom());
    EXPECT_TRUE(shown(lobby().gamePanel_matchSelection));
}

// Alone for 20 s: the master closes the room and a bot takes the seat with a name, a face and a
// flag; the countdown starts from a fresh "StartTime". Three bots in a row: woman, woman, man.
TEST_F(Lobby, AloneFor20SecondsBringsABotWomanWomanMan) {
    openLobby();
    std::vector<bool> men;
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE("bot " + std::to_string(visit + 1));
        if (visit > 0)
            reopenLobby();
        EXPECT_FALSE(PlayerInfo::isBotModeActive) << "every visit starts in human mode";
        clickStake(0);
        seconds(19.8);
        EXPECT_FALSE(PlayerInfo::isBotModeActive);
        EXPECT_TRUE(roomOfLobby().isOpen);
        seconds(0.4);
        ASSERT_TRUE(PlayerInfo::isBotModeActive);
        EXPECT_FALSE(roomOfLobby().isOpen);
        EXPECT_FALSE(roomOfLobby().isVisible);
        auto& bot = *MultiplayerBotScript::instance;
        auto& remote = *lobby().remotePlayerProfile;
        EXPECT_FALSE(bot.botName().empty());
        EXPECT_EQ(remote.userName->text, bot.botName());
        ASSERT_NE(bot.botImage(), nullptr);
        EXPECT_EQ(remote.userImage->sprite, bot.botImage());
        EXPECT_LE(bot.botID, 13);
        EXPECT_LE(bot.flagId, 252);
        EXPECT_TRUE(remote.flagImage->enabled());
        EXPECT_EQ(remote.flagImage->sprite, platform::flagSprite(bot.botFlag()));
        EXPECT_EQ(remote.playerXP->text, "3") << "the bot shows the player's level";
        EXPECT_EQ(lobby().rewardPlayerCoinsText->text, "200");
        EXPECT_NE(duelkeys::get(roomOfLobby().properties, duelkeys::StartTime), nullptr);
        men.push_back(bot.isMan());
        seconds(5.2);
        EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MultiPlayerGamePlay);
        client->leaveRoom(true);
        seconds(0.1);
    }
    EXPECT_EQ(men, (std::vector<bool>{false, false, true}));
}

// The bot comes only for a player alone in a room: an opponent who arrives just before the 20 s
// stops the wait (its countdown runs past them), and leaving the room through the back button
// stops it too; a new room starts it from zero.
TEST_F(Lobby, TheBotWaitStopsOnceSomeoneCameOrThePlayerLeft) {
    openLobby();
    clickStake(0);
    seconds(19);
    peerJoins(100);
    seconds(2);
    EXPECT_FALSE(PlayerInfo::isBotModeActive) << "someone was found; the bot does not replace them";
    EXPECT_FALSE(lobby().isTimerCountdownActive);
    EXPECT_EQ(lobby().remotePlayerProfile->userName->text, "Ada");
    EXPECT_TRUE(roomOfLobby().isOpen) << "nothing closed the room for a bot";
    peer.leaveRoom(false);
    peer.pump();
    seconds(0.5);

    reopenLobby();
    clickStake(0);
    seconds(12);
    platform::click(*engine, *lobby().playerSelectionBackButton);
    seconds(12);
    EXPECT_FALSE(PlayerInfo::isBotModeActive) << "a player out of the room gets no bot";
    clickStake(0);
    seconds(12);
    EXPECT_FALSE(PlayerInfo::isBotModeActive) << "a new room waits 20 s from its own start";
    seconds(8.5);
    EXPECT_TRUE(PlayerInfo::isBotModeActive);
}

// The watchdog: no connection 8 s after connecting began shows the reconnect panel; a connection
// in time never does.
TEST_F(Lobby, TheWatchdogShowsTheReconnectPanelAfter8Seconds) {
    service.acceptConnections = false;
    openLobby();
    auto& l = lobby();
    seconds(7.5);
    EXPECT_TRUE(shown(l.connectingPanel));
    EXPECT_FALSE(shown(l.reconnectPanel));
    seconds(0.6);
    EXPECT_FALSE(shown(l.connectingPanel));
    EXPECT_FALSE(shown(l.gamePanel));
    EXPECT_TRUE(shown(l.reconnectPanel));

    // A later connection still brings the stake choice.
    service.acceptConnections = true;
    client->disconnect();
    seconds(0.1);
    platform::click(*engine, find("/Canvas/ReconnectPanel/Panel/Reconnect"));
    seconds(10);
    EXPECT_TRUE(shown(l.gamePanel_matchSelection));
    EXPECT_FALSE(shown(l.reconnectPanel)) << "the watchdog finds the client connected";
}

// A room the service refuses to create gives the fee back and the stake choice returns.
TEST_F(Lobby, AFailedRoomCreationRefundsTheFee) {
    openLobby();
    service.setDraining(true);
    int coins = PlayerInfo::coins;
    clickStake(1);
    seconds(0.2);
    EXPECT_EQ(PlayerInfo::coins, coins);
    EXPECT_EQ(prefs.getInt("coins", -1), coins);
    EXPECT_TRUE(shown(lobby().gamePanel_matchSelection));
    EXPECT_FALSE(shown(lobby().connectingPanel));
    EXPECT_EQ(lobby().errorMessageLabel->text, MultiplayerLobbyScript::roomNotCreatedMessage);

    // A request the client refuses at once (here: the connection is closing) ends the same way.
    service.setDraining(false);
    client->disconnect(); // the lobby hears of it only in a later frame
    lobby().errorMessageLabel->text.clear();
    lobby().ApplyMatchMakingAndJoiOrCreateRoom(0, stakeTable[0].cards);
    EXPECT_EQ(PlayerInfo::coins, coins);
    EXPECT_EQ(lobby().errorMessageLabel->text, MultiplayerLobbyScript::roomNotCreatedMessage);
    EXPECT_FALSE(shown(lobby().connectingPanel));
}

// An opponent without a flag shows none, and one with a social photo while this player is a guest
// gets a built-in avatar; a value of the wrong type is logged and read as absent.
TEST_F(Lobby, TheOpponentsCardToleratesMissingAndWrongValues) {
    openLobby();
    clickStake(0);
    seconds(0.2);
    peer.connect();
    peer.pump();
    peer.joinRandom({duelkeys::WinCoins(100)}, 2);
    peer.pump();
    ASSERT_TRUE(peer.inRoom());
    peer.setPlayerProperties(peer.currentRoom()->localActor,
                             {duelkeys::ImageId(6), duelkeys::FlagName(""), {"XP", std::string("nine")}});
    seconds(0.2);
    auto& remote = *lobby().remotePlayerProfile;
    EXPECT_FALSE(remote.flagImage->enabled());
    EXPECT_EQ(remote.playerXP->text, "");
    bool builtIn = false;
    for (auto& avatar : remote.playerAvatars)
        builtIn = builtIn || remote.userImage->sprite == avatar;
    EXPECT_TRUE(builtIn);
    EXPECT_TRUE(logged("Remote FB not Connected"));
}

// The countdown's arithmetic against the server clock: 3 at T + 2.4, 0 at T + 4.6, expiry once at
// T + 5 with the text cleared; a new value restarts it.
TEST_F(Lobby, TheCountdownFollowsTheServerClock) {
    openLobby();
    clickStake(0);
    seconds(0.2);
    auto& countdown = *lobby().startCountdown;
    int expired = 0;
    std::string textAtExpiry = "unset";
    // The master's expiry takes the room into the duel scene: the countdown is gone after that frame.
    auto counting = countdown.OnCountdownTimerHasBeenExpired->connect([&] {
        ++expired;
        textAtExpiry = countdown.Text->text;
    });
    double t = client->serverTime();
    client->setRoomProperties({duelkeys::StartTime(duelkeys::narrowTime(t))});
    seconds(2.4);
    EXPECT_EQ(countdown.Text->text, "Game starts in 3 seconds");
    client->setRoomProperties({duelkeys::StartTime(duelkeys::narrowTime(client->serverTime()))});
    seconds(2.4);
    EXPECT_EQ(countdown.Text->text, "Game starts in 3 seconds") << "restarted from the new value";
    EXPECT_EQ(expired, 0);
    seconds(2.2);
    EXPECT_EQ(countdown.Text->text, "Game starts in 0 seconds");
    seconds(0.5);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(textAtExpiry, "");
    EXPECT_EQ(loadedScenes().size(), 1u) << "notified once";
}

// The menu's Duel button opens the lobby and counts a game for the rate prompt.
TEST_F(Lobby, TheMenusDuelButtonOpensTheLobby) {
    auto list = engine->scenes().buildList();
    list[1].build = buildMenuScene;
    engine->scenes().setBuildList(list);
    engine->start();
    engine->scenes().load(ProductInfo::MainMenu);
    frame();
    int games = PlayerInfo::gamePlayCounter;
    auto& duel = find("/Canvas/Home/Duel");
    EXPECT_TRUE(duel.getComponent<platform::Button>()->interactable);
    platform::click(*engine, duel);
    frame();
    frame();
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MultiplayerLobby);
    EXPECT_EQ(PlayerInfo::gamePlayCounter, games + 1);
    EXPECT_EQ(prefs.getInt("GAMEOVER", -1), games + 1);
}

// The duel scene's restart countdown: "ReplayGame" starts it, its static notification runs once,
// an outside clear stops it silently, and leaving the scene mid-countdown clears the shared flag so
// the next duel scene does not expire at once.
TEST_F(Lobby, TheRestartCountdownAndItsSharedFlag) {
    auto list = engine->scenes().buildList();
    MultiplayerCountdownTimer* timer = nullptr;
    list[4].build = [&timer](platform::Scene& s) {
        timer = &s.create("Countdown").addComponent<MultiplayerCountdownTimer>();
    };
    engine->scenes().setBuildList(list);
    openLobby();
    clickStake(0);
    seconds(0.2);
    engine->scenes().load(ProductInfo::MultiPlayerGamePlay);
    seconds(0.1);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(logged("Reference to 'Text' is not set. Please set a valid reference."));
    int expired = 0;
    auto counting = MultiplayerCountdownTimer::OnCountdownTimerHasBeenExpired().connect([&] { ++expired; });
    client->setRoomProperties({duelkeys::ReplayGame(duelkeys::narrowTime(client->serverTime()))});
    seconds(0.1);
    EXPECT_TRUE(MultiplayerCountdownTimer::isTimerRunning);
    EXPECT_TRUE(logged("Room props changed, start game"));
    seconds(5);
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(MultiplayerCountdownTimer::isTimerRunning);

    client->setRoomProperties({duelkeys::ReplayGame(duelkeys::narrowTime(client->serverTime()))});
    seconds(1);
    MultiplayerCountdownTimer::isTimerRunning = false; // the duel controller at game over
    seconds(5);
    EXPECT_EQ(expired, 1) << "stopped from outside: no notification";

    client->setRoomProperties({duelkeys::ReplayGame(duelkeys::narrowTime(client->serverTime()))});
    seconds(1);
    ASSERT_TRUE(MultiplayerCountdownTimer::isTimerRunning);
    engine->scenes().load(ProductInfo::MultiPlayerGamePlay);
    frame();
    EXPECT_FALSE(MultiplayerCountdownTimer::isTimerRunning) << "leaving the scene clears the shared flag";
    seconds(0.5);
    EXPECT_EQ(expired, 1) << "the next duel scene's countdown does not expire at once";
}

// The menu button disconnects (the authentication values cleared first, no reconnect panel) and
// loads the menu a second later; the fee of a pending match is not given back on this path.
TEST_F(Lobby, TheMenuButtonDisconnectsAndGoesHomeWithoutARefund) {
    openLobby();
    clickStake(0);
    seconds(0.5);
    int coins = PlayerInfo::coins;
    platform::click(*engine, find("/Canvas/TopBar/Menu"));
    seconds(0.5);
    EXPECT_EQ(client->state(), nexo::ClientState::Disconnected);
    EXPECT_FALSE(client->authValues());
    EXPECT_FALSE(shown(lobby().reconnectPanel));
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MultiplayerLobby);
    seconds(1);
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MainMenu);
    EXPECT_EQ(PlayerInfo::coins, coins);
    // Nor at the next start: the fee is no longer pending.
    EXPECT_FALSE(prefs.hasKey(economy::Wallet::PENDING_STAKE_KEY));
    PlayerInfo::resetForTest();
    PlayerInfo::Init();
    EXPECT_FALSE(economy::Wallet(engine->events()).refund());
    EXPECT_EQ(PlayerInfo::coins, coins);
}

// The back key takes the screen's own way out. While searching it is the waiting view's "Back": out
// of the room with the fee given back, once, however often the key is pressed while the leave
// travels; from the stakes it is "Menu": disconnected, and home a second later with nothing more
// given back. The service is 50 ms away, so a leave takes some frames.
TEST_F(Lobby, TheBackKeyLeavesTheSearchWithTheRefundAndGoesHomeFromTheStakes) {
    service.latency = 0.05;
    openLobby();
    int coins = PlayerInfo::coins;
    clickStake(1);
    seconds(0.5);
    ASSERT_TRUE(client->inRoom());
    ASSERT_EQ(PlayerInfo::coins, coins - stakeTable[1].entryFee);
    pressBack();
    pressBack();
    pressBack();
    EXPECT_TRUE(client->inRoom()) << "the leave is still under way";
    seconds(0.3);
    EXPECT_FALSE(client->inRoom());
    ASSERT_EQ(service.roomCount(), 1u);
    const std::string room = service.roomNames().front();
    EXPECT_EQ(service.room(room)->activeCount(), 0u) << "out of the room";
    EXPECT_EQ(service.seats(room), 1) << "the seat is kept for its time-to-live";
    EXPECT_FALSE(service.isOpenAndVisible(room)) << "closed to matchmaking before leaving";
    EXPECT_EQ(PlayerInfo::coins, coins) << "the fee comes back once";
    EXPECT_EQ(prefs.getInt("coins", -1), coins);
    EXPECT_TRUE(shown(lobby().gamePanel_matchSelection));
    EXPECT_FALSE(shown(lobby().connectingPanel));
    EXPECT_EQ(client->state(), nexo::ClientState::ConnectedToMaster);
    seconds(21);
    EXPECT_FALSE(PlayerInfo::isBotModeActive) << "the search is over";
    EXPECT_LE(service.seats(room), 0) << "the seat was kept for its time-to-live only";

    pressBack();
    seconds(0.5);
    EXPECT_EQ(client->state(), nexo::ClientState::Disconnected);
    EXPECT_FALSE(shown(lobby().reconnectPanel));
    seconds(1);
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MainMenu);
    EXPECT_EQ(PlayerInfo::coins, coins);
}

// Where the screen offers no way out by the key, it does nothing: while connecting (no button),
// and once an opponent is found (the waiting view's "Back" is gone and a way out would cost the
// stake): the countdown runs on into the duel. The connection-lost panel's way out is its "Menu".
TEST_F(Lobby, TheBackKeyDoesNothingWhileConnectingOrOnceAnOpponentIsFound) {
    service.acceptConnections = false;
    openLobby();
    pressBack();
    seconds(0.2);
    EXPECT_TRUE(shown(lobby().connectingPanel));
    EXPECT_FALSE(lobby().leaveGame);
    seconds(8);
    ASSERT_TRUE(shown(lobby().reconnectPanel));
    pressBack();
    seconds(1.5);
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MainMenu);

    service.acceptConnections = true;
    reopenLobby();
    ASSERT_TRUE(shown(lobby().gamePanel_matchSelection));
    clickStake(0);
    seconds(0.5);
    peerJoins(100);
    seconds(0.5);
    ASSERT_TRUE(lobby().startCountdown->isTimerRunning);
    ASSERT_FALSE(shown(lobby().playerSelectionBackButton));
    int coins = PlayerInfo::coins;
    pressBack();
    seconds(0.5);
    EXPECT_TRUE(client->inRoom());
    EXPECT_EQ(client->state(), nexo::ClientState::InRoom);
    EXPECT_EQ(PlayerInfo::coins, coins);
    EXPECT_TRUE(lobby().startCountdown->isTimerRunning);
    seconds(5);
    EXPECT_EQ(engine->scenes().active()->name(), ProductInfo::MultiPlayerGamePlay);
}

// The stake choice shows the player's coins and marks each stake it cannot pay with a line over
// its Play button, as the balance changes; the buttons stay pressable (the lobby says why not).
TEST_F(Lobby, TheStakesShowTheBalanceAndMarkWhatThePlayerCannotPay) {
    openLobby();
    seconds(0.5);
    auto* stakes = MatchSelectionInventory::instance;
    ASSERT_NE(stakes, nullptr);
    auto* coins = engine->find("/Canvas/TopBar/Coins");
    ASSERT_NE(coins, nullptr);
    struct Case {
        int coins;
        const char* shown;
        std::vector<bool> marked; // by stake, fees 100, 250, 500 and 1000
    };
    const Case cases[] = {{1000, "1,000", {false, false, false, false}},
                          {300, "300", {false, false, true, true}},
                          {99, "99", {true, true, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        PlayerInfo::coins = c.coins;
        frame();
        EXPECT_EQ(coins->getComponent<platform::Text>()->text, c.shown);
        ASSERT_EQ(stakes->buttonParent->childCount(), c.marked.size());
        for (std::size_t i = 0; i < c.marked.size(); ++i) {
            platform::GameObject* stake = stakes->buttonParent->child(i);
            EXPECT_EQ(stake->findChild("NotEnoughCoins")->activeInHierarchy(), c.marked[i]) << i;
            EXPECT_TRUE(stake->findChild("Play")->getComponent<platform::Button>()->interactable) << i;
        }
    }
}

// While nobody is known the opponent's card has no "Level" with nothing after it; the opponent's
// level comes with its caption.
TEST_F(Lobby, TheOpponentsCardNamesALevelOnlyOnceItHasOne) {
    openLobby();
    seconds(0.5);
    clickStake(0);
    seconds(0.5);
    platform::GameObject& local = find("/Canvas/GamePanel/PlayerSelection/LocalPlayer/LevelLabel");
    platform::GameObject& remote = find("/Canvas/GamePanel/PlayerSelection/RemotePlayer/LevelLabel");
    EXPECT_TRUE(shown(&local));
    EXPECT_FALSE(shown(&remote));
    peerJoins(100);
    seconds(0.5);
    ASSERT_EQ(lobby().remotePlayerProfile->playerXP->text, "9");
    EXPECT_TRUE(shown(&remote));
}

// The lobby has its own advert coordinator: its request 1.5 s after connecting began plays the
// skippable video, once.
TEST_F(Lobby, TheSkippableVideoPlaysOneAndAHalfSecondsAfterConnectingBegan) {
    platform::HouseAdsSdk ads(*engine);
    ads.videoReadyOverride = true;
    ads.script({platform::VideoResult::Skipped, 0.0, false});
    engine->services().ads = &ads;
    openLobby();
    seconds(1.2);
    EXPECT_EQ(ads.record().videosShown, 0);
    seconds(0.5);
    EXPECT_EQ(ads.record().videosShown, 1);
    EXPECT_EQ(ads.record().lastPlacement, "video");
    seconds(5);
    EXPECT_EQ(ads.record().videosShown, 1);
    engine->scenes().unloadAll(); // before the stand-in goes
    engine->services().ads = nullptr;
}

// Back from a duel while still connected and in the duel's room: the lobby leaves the room and
// shows the stake choice, with no advert and no watchdog.
TEST_F(Lobby, ComingBackFromADuelLeavesItsRoom) {
    int videos = 0;
    auto counting =
        engine->events().subscribe<SkippableVideoWanted>([&](const SkippableVideoWanted&) { ++videos; });
    openLobby();
    seconds(2);
    EXPECT_EQ(videos, 1) << "the advert 1.5 s after connecting began";
    clickStake(0);
    seconds(20.5);
    ASSERT_TRUE(PlayerInfo::isBotModeActive);
    seconds(5.2);
    ASSERT_EQ(engine->scenes().active()->name(), ProductInfo::MultiPlayerGamePlay);
    ASSERT_TRUE(client->inRoom());
    engine->scenes().load(ProductInfo::MultiplayerLobby);
    seconds(0.3);
    EXPECT_FALSE(client->inRoom());
    EXPECT_FALSE(PlayerInfo::isBotModeActive);
    EXPECT_TRUE(shown(lobby().gamePanel_matchSelection));
    EXPECT_FALSE(shown(lobby().connectingPanel));
    seconds(10);
    EXPECT_EQ(videos, 1);
    EXPECT_FALSE(shown(lobby().reconnectPanel));
}

namespace {

// A logged-in social account whose graph answers name a picture address.
class LoggedInSocial final : public platform::SocialSdk {
  public:
    explicit LoggedInSocial(platform::Engine& engine) : m_queue(engine) {}
    std::string answer = R"({"data":{"url":"https://graph.example/p/77.jpg","is_silhouette":false}})";
    std::vector<std::string> paths, pictures;

    platform::PendingCall initialise(InitCallback) override { return {}; }
    bool isInitialised() const override { return true; }
    void activateApp() override {}
    platform::PendingCall logIn(std::vector<std::string>, LoginCallback) override { return {}; }
    bool isLoggedIn() const override { return true; }
    std::string accessToken() const override { return "SECRET-TOKEN-123"; }
    std::string userId() const override { return "fb-77"; }
    void logOut() override {}
    platform::PendingCall graphRequest(std::string path, std::string, ResultCallback done) override {
        paths.push_back(path);
        auto [call, state] = platform::PendingCall::make();
        m_queue.post([state = state, done = std::move(done), raw = answer] {
            if (!state->complete())
                return;
            platform::SocialResult result;
            result.rawResult = raw;
            done(result);
        });
        return std::move(call);
    }
    platform::PendingCall fetchPicture(std::string address, PictureCallback done) override {
        pictures.push_back(address);
        auto [call, state] = platform::PendingCall::make();
        m_queue.post([state = state, done = std::move(done)] {
            if (!state->complete())
                return;
            platform::SocialPicture picture;
            picture.bytes = "JPEGBYTES";
            done(picture);
        });
        return std::move(call);
    }
    std::string graphAddress(std::string_view path) const override {
        return "https://graph.example" + std::string(path);
    }
    platform::PendingCall shareLink(platform::SocialShareDef, ResultCallback) override { return {}; }
    platform::PendingCall appRequest(platform::SocialAppRequestDef, ResultCallback) override { return {}; }
    std::string_view backendName() const override { return "test"; }

  private:
    platform::MainThreadQueue m_queue;
};

// Decodes the test's bytes into a 2×2 picture, refuses anything else.
class TinyCodec final : public platform::ImageCodec {
  public:
    platform::CodecResult<platform::SpritePtr> decode(std::span<const std::uint8_t> bytes,
                                                      std::string name) const override {
        if (std::string(bytes.begin(), bytes.end()) != "JPEGBYTES")
            return platform::codecError("not a picture");
        return platform::Sprite::make(name, 2, 2, std::make_shared<const std::vector<std::uint8_t>>(16, 200));
    }
    platform::CodecResult<std::vector<std::uint8_t>> encodeJpeg(const platform::Sprite&, int) const override {
        return platform::codecError("unused");
    }
    std::string_view backendName() const override { return "test"; }
};

} // namespace

// Logged in through the social network: the room service gets the social authentication with the
// token as the "token" parameter and the social user id, and the token is never logged. An
// opponent who shows its social photo gets it fetched (the graph names the address, the social
// layer downloads it) and shown.
TEST_F(Lobby, ASocialLoginAuthenticatesWithTheTokenAndFetchesTheOpponentsPhoto) {
    LoggedInSocial social(*engine);
    TinyCodec codec;
    engine->services().social = &social;
    engine->services().codec = &codec;
    prefs.setInt("FB_Connect", 1);
    MultiplayerLobbyScript::RemotePlayerPhoto.reset();
    openLobby();
    ASSERT_TRUE(client->authValues());
    EXPECT_EQ(client->authValues()->type, nexo::AuthType::Facebook);
    EXPECT_EQ(client->authValues()->userId, "fb-77");
    EXPECT_EQ(client->authValues()->parameters.at("token"), "SECRET-TOKEN-123");
    EXPECT_TRUE(logged("FB logged in"));
    clickStake(0);
    seconds(0.2);
    EXPECT_EQ(*duelkeys::get(roomOfLobby().localMember()->properties, duelkeys::FB), "fb-77");

    peer.connect();
    peer.pump();
    peer.joinRandom({duelkeys::WinCoins(100)}, 2);
    peer.pump();
    ASSERT_TRUE(peer.inRoom());
    peer.setPlayerProperties(peer.currentRoom()->localActor, duelkeys::profileWrite(6, "br", 4, "fb-88"));
    seconds(0.3);
    ASSERT_FALSE(social.paths.empty());
    EXPECT_EQ(social.paths.back(), "/fb-88/picture?g&width=256&height=256&redirect=false");
    EXPECT_EQ(social.pictures, std::vector<std::string>{"https://graph.example/p/77.jpg"});
    ASSERT_NE(MultiplayerLobbyScript::RemotePlayerPhoto, nullptr);
    EXPECT_EQ(lobby().remotePlayerProfile->userImage->sprite, MultiplayerLobbyScript::RemotePlayerPhoto);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("SECRET-TOKEN"), std::string::npos) << line;

    // An answer without an address changes nothing and says so.
    social.answer = R"({"data":{"is_silhouette":true}})";
    peer.setPlayerProperties(peer.currentRoom()->localActor, {duelkeys::ImageId(6)});
    seconds(0.3);
    EXPECT_TRUE(logged("error: the photo answer names no picture address"));
    EXPECT_EQ(social.pictures.size(), 1u);
    engine->services().social = nullptr;
    engine->services().codec = nullptr;
    MultiplayerLobbyScript::RemotePlayerPhoto.reset();
}
