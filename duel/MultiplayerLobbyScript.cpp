/*
 * Takes a player from connecting to the room service to the start of a duel: a stake is chosen and
 * paid, a random room with that stake is joined or a new one made, and both profile cards are
 * filled. Requests only start work; the outcome arrives in the room events, which switch the
 * panels and carry the flow on. In a room, update() counts the time alone and brings in a bot when
 * it runs out, while a second member stops that wait. Either way a start time is written to the
 * room, and the master loads the duel scene when the countdown expires. Ways out either refund the
 * pending stake or forfeit it.
 */
#include "duel/MultiplayerLobbyScript.h"
#include "core/Amount.h"
#include "core/NullSafe.h"

#include "core/GameEvents.h"
#include "core/Instance.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "duel/DuelProperties.h"
#include "duel/MatchSelectionInventory.h"
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "economy/Wallet.h"
#include <nlohmann/json.hpp>
#include <span>

#include "platform/codec/ImageCodec.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/room/RoomClient.h"
#include "platform/social/SocialSdk.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "social/SocialConnection.h"
#include "social/SocialPicture.h"

// Index: lifecycle | connecting | stakes and matchmaking | the cards | the bot | the countdown |
// leaving | room events | routines | reflection.

namespace zarvello {

MultiplayerLobbyScript* MultiplayerLobbyScript::instance = nullptr;

namespace {
using core::isShown;
using core::setText;
using core::show;
// An engine without a social service counts as logged out, so callers need no null check of their
// own.
bool socialLoggedIn(platform::Engine& engine) {
    auto* social = engine.services().social;
    return social && social->isLoggedIn();
}
} // namespace

// Looked up at each use instead of being kept, and it may be null: every caller tests the result
// before using it.
platform::RoomClient* MultiplayerLobbyScript::room() const {
    return platform::roomClient(engine());
}

// ---- lifecycle ----------------------------------------------------------------------------------

void MultiplayerLobbyScript::onCreate() {
    // Bot mode is static state that would outlast a duel. Left true, it would make
    // updatePlayerStatus() return early and update() stop the bot wait at once.
    PlayerInfo::isBotModeActive = false;
    if (!instance)
        core::publishInstance(instance, this);
    else if (instance != this)
        instance->gameObject().destroy();
    // Must be set before ConnectWithNexo(), which uses it as the nickname and, without a social
    // login, as the user id.
    nickName = PlayerInfo::player_Name;
    // The room events must reach the lobby from its first connection on.
    if (auto* client = room())
        m_roomEvents = client->addListener(*this);
    ConnectWithNexo();
}

void MultiplayerLobbyScript::onEnable() {
    // onCreate() has normally subscribed already, so this adds the listener only after onDisable()
    // dropped it. Without the test the lobby would subscribe a second time.
    if (auto* client = room(); client && !m_roomEvents.isConnected())
        m_roomEvents = client->addListener(*this);
    if (startCountdown)
        m_countdownExpired =
            startCountdown->OnCountdownTimerHasBeenExpired->connect([this] { OnCountdownTimerIsExpired(); });
}

void MultiplayerLobbyScript::onDisable() {
    m_roomEvents.disconnect();
    m_countdownExpired.disconnect();
}

void MultiplayerLobbyScript::onDestroy() {
    core::retractInstance(instance, this);
}

void MultiplayerLobbyScript::onStart() {
    showLocalCard();
}

// Runs the back key and the wait for a bot. The wait adds up frame times while the player is alone
// in a room, so its length does not depend on the frame rate.
void MultiplayerLobbyScript::update() {
    if (engine().input().backKeyDown())
        onBackKey();
    if (!isPlayerInRoom || !isTimerCountdownActive)
        return;
    // The bot replaces a missing opponent only: a player who has company, or who is no longer in
    // a room, stops the wait (a new room starts it again from zero).
    auto* client = room();
    if (!client || !client->inRoom() || client->memberCount() != 1 || PlayerInfo::isBotModeActive) {
        stopBotWait();
        return;
    }
    platform::debugLog("Waiting For Bot Timer Started");
    timerCountdown += engine().time().deltaTime();
    if (timerCountdown < MultiplayerBotScript::botWaitTime)
        return;
    platform::debugLog("Waiting Ffr Bot Timer Ended");
    // Set before the bot is shown: from here on updatePlayerStatus() leaves the cards alone, so a
    // room event cannot draw over the bot's. Stopping the wait as well makes this branch run once
    // per wait.
    PlayerInfo::isBotModeActive = true;
    stopBotWait();
    if (client->isMasterClient()) {
        platform::debugLog("I'm master, loading bot scene");
        // Closed and hidden first, so that no other player's search ends in a room whose second
        // seat the bot is taking.
        client->setRoomOpen(false);
        client->setRoomVisible(false);
        enableBotPlayer();
    }
}

// Clears the time together with the flag, so a later wait starts from zero and does not inherit
// seconds from an earlier room.
void MultiplayerLobbyScript::stopBotWait() {
    timerCountdown = 0;
    isTimerCountdownActive = false;
}

// ---- connecting ---------------------------------------------------------------------------------

void MultiplayerLobbyScript::ConnectWithNexo() {
    // A flag left from MainMenu() would make onDisconnected() and the back key ignore everything
    // in this new session.
    leaveGame = false;
    auto* client = room();
    // With no client no event will ever come, so the reconnect panel is shown directly instead of
    // leaving the player under the connecting panel.
    if (!client) {
        platform::debugLog("error: no room service client; the lobby cannot connect");
        show(gamePanel, false);
        show(connectingPanel, false);
        show(reconnectPanel, true);
        return;
    }
    if (!client->isConnected()) {
        // Only the master calls loadScene() when the countdown ends; the other member relies on
        // this setting to follow it into the duel.
        client->setAutomaticallySyncScene(true);
        show(gamePanel, false);
        show(reconnectPanel, false);
        show(connectingPanel, true);
        if (socialLoggedIn(engine())) {
            platform::debugLog("FB logged in");
            OnFacebookLoggedIn();
        } else {
            platform::debugLog("FB not logged in");
            // Starts from the values the client already holds and replaces only the user id, so
            // other settings in them survive. They have to be in place before connect().
            nexo::AuthValues auth = client->authValues().value_or(nexo::AuthValues{});
            auth.userId = nickName;
            client->setAuthValues(auth);
            client->setNickname(nickName);
            client->setAppVersion(std::string(duel::appVersion));
            client->connect();
        }
        startRoutine(adsCoRoutine());
        // The watchdog of this attempt: connect() reports success through onConnectedToMaster(),
        // and if nothing has connected after 8 seconds this routine offers the reconnect panel.
        startRoutine(connectionCoRoutine());
        return;
    }
    show(connectingPanel, false);
    show(reconnectPanel, false);
    show(gamePanel, true);
    // Connected but still in a room, for example one left over from a duel. The connecting panel
    // covers the lobby until onLeftRoom() shows the stakes again.
    if (client->inRoom()) {
        show(connectingPanel, true);
        show(reconnectPanel, false);
        show(gamePanel, false);
        client->leaveRoom(true);
    }
}

// The connect path for a social login. It differs from the plain one in that the user id is the
// social network's, and the access token travels as an auth parameter. As there, everything is set
// before connect().
void MultiplayerLobbyScript::OnFacebookLoggedIn() {
    auto* client = room();
    auto* social = engine().services().social;
    if (!client || !social)
        return;
    std::string token = social->accessToken();
    std::string userId = social->userId();
    if (!client->authValues())
        platform::debugLog("Null AuthValues");
    platform::debugLog("Step 2");
    nexo::AuthValues auth = client->authValues().value_or(nexo::AuthValues{});
    auth.type = nexo::AuthType::Facebook;
    client->setNickname(nickName);
    auth.userId = userId;
    platform::debugLog("facebook id: " + userId);
    platform::debugLog("user id: " + userId);
    client->setAppVersion(std::string(duel::appVersion));
    auth.parameters["token"] = token;
    client->setAuthValues(auth);
    platform::debugLog("Step 3");
    client->connect();
}

// ---- stakes and matchmaking ---------------------------------------------------------------------

void MultiplayerLobbyScript::ApplyMatchMakingAndJoiOrCreateRoom(int buttonID, int totalCards) {
    auto* stakes = MatchSelectionInventory::instance;
    // Buttons 0 to 3 pick a row of the fee table and an even level: button 2 takes entryFee[2] and
    // level 4. With another id, a missing table or a table too short, the stake and level chosen
    // before stay in force.
    if (buttonID >= 0 && buttonID <= 3 && stakes && buttonID < static_cast<int>(stakes->entryFee.size())) {
        matchWiningCoins = stakes->entryFee[static_cast<std::size_t>(buttonID)];
        PlayerInfo::currentLevel = buttonID * 2;
    }
    // Checked before anything changes: a player who cannot pay keeps the current room and the
    // stake panel, with only the message added.
    economy::Wallet wallet(engine().events());
    if (!wallet.canAfford(economy::coins(matchWiningCoins))) {
        setText(errorMessageLabel, notEnoughCoinsMessage);
        return;
    }
    setText(errorMessageLabel, "");
    auto* client = room();
    if (client && client->inRoom())
        client->leaveRoom(true);
    PlayerInfo::multPlayerTotalRings = totalCards;
    // Pending until the match begins: a game killed while it searches gives it back at its next start.
    wallet.payStake(matchWiningCoins);
    core::playSound([](SoundController& s) { s.PlayCashSound(); });

    show(gamePanel_matchSelection, false);
    show(gamePanel_playerSelection, true);
    // While searching, both sides show the fee and the prize shows 0. showPrize() turns this round
    // once there is an opponent: with a fee of 500, the texts go from 500, 500 and 0 to 0, 0 and
    // 1000.
    setCoinTexts(core::amountText(matchWiningCoins), core::amountText(matchWiningCoins));
    setText(rewardPlayerCoinsText, "0");
    setText(localPlayerExperience, std::to_string(PlayerInfo::player_Level));
    show(loacalPlayerCoinsGameObject, true);
    show(remotePlayerCoinsGameObject, true);
    show(rewardPlayerCoinsGameObject, true);
    show(playerSelectionBackButton, true);
    show(randomPlayersAnimation, true);
    show(matchPlayerCoinsAnimation, false);
    // Wipes what an earlier search left on the opponent's card. The flag image is switched off
    // here, which is why enableBotPlayer() switches it on again.
    if (remotePlayerProfile) {
        setText(remotePlayerProfile->userName, searchingName);
        setText(remotePlayerProfile->playerXP, "");
        if (remotePlayerProfile->flagImage)
            remotePlayerProfile->flagImage->setEnabled(false);
    }
    remotePlayerScript.reset();

    // Asks onJoinedRoom() to write the player's profile into the room. The write must wait for the
    // join, because it needs the actor number the room assigns.
    m_profilePending = true;
    // The connecting panel first: a request refused at once takes it away again.
    show(connectingPanel, true);
    JoinRandom();
}

void MultiplayerLobbyScript::JoinRandom() {
    setText(waitingPlayerText, "");
    platform::debugLog("JoinRandomRoomCalled coins:" + std::to_string(matchWiningCoins) + " level " +
                       std::to_string(PlayerInfo::currentLevel));
    // A request the client refuses at once (not connected, a leave still under way) would leave
    // the fee paid and the player under the connecting panel for good: it ends like a refused room.
    auto* client = room();
    if (!client)
        return onCreateRoomFailed(nexo::ErrorCode::NotConnected,
                                  "the join request was refused: no room client");
    // Only rooms with the same stake match. The result tested here says whether the request was
    // sent; the search itself ends in onJoinedRoom(), or in onJoinRandomFailed(), which creates a
    // room.
    if (auto sent = client->joinRandom({duel::WinCoins(matchWiningCoins)}, duel::maxPlayers); !sent.ok())
        onCreateRoomFailed(sent.error().code, "the join request was refused: " + sent.message());
}

void MultiplayerLobbyScript::CreateRoom() {
    nexo::RoomOptions options;
    options.maxPlayers = duel::maxPlayers;
    options.isOpen = true;
    options.isVisible = true;
    // The stake is both a room property and a lobby property: JoinRandom() searches by it, so
    // another player choosing the same stake can be matched with this room.
    options.properties = {duel::WinCoins(matchWiningCoins)};
    options.lobbyProperties = {duel::WinCoins.str()};
    options.playerTtlMs = duel::playerTtlMs;
    options.emptyRoomTtlMs = duel::emptyRoomTtlMs;
    auto* client = room();
    if (!client)
        return onCreateRoomFailed(nexo::ErrorCode::NotConnected,
                                  "the create request was refused: no room client");
    // As in JoinRandom(), a request refused on the spot brings no event, so the failure handler is
    // called by hand to refund the fee and restore the stake panel.
    if (auto sent = client->createRoom(options); !sent.ok())
        onCreateRoomFailed(sent.error().code, "the create request was refused: " + sent.message());
}

// ---- the cards ----------------------------------------------------------------------------------

void MultiplayerLobbyScript::setCoinTexts(const std::string& local, const std::string& remote) {
    setText(localPlayerCoinsText, local);
    setText(remotePlayerCoinsText, remote);
}

// Filled from PlayerInfo, not from the room, so it works before any connection. If the player uses
// a social photo that is not available, the picture already on the card stays.
void MultiplayerLobbyScript::showLocalCard() {
    auto* card = localPlayerProfile;
    if (!card)
        return;
    if (PlayerInfo::playerAvatarID != duel::socialPhotoImageId)
        card->showAvatar(PlayerInfo::playerAvatarID);
    else if (auto photo = social::picture(); photo && card->userImage)
        card->userImage->sprite = photo;
    setText(card->userName, PlayerInfo::player_Name);
    setText(card->playerXP, std::to_string(PlayerInfo::player_Level));
    card->showFlag(PlayerInfo::flagName);
}

// Redraws the waiting view from the room's current member list. It keeps no record of what was
// drawn before, so each room event can simply call it again. In bot mode it does nothing, since
// the list does not contain the bot.
void MultiplayerLobbyScript::updatePlayerStatus() {
    if (PlayerInfo::isBotModeActive || !loacalPlayerCoinsGameObject)
        return;
    auto* client = room();
    const nexo::RoomView* view = client ? client->currentRoom() : nullptr;
    if (!view)
        return;
    const std::string fee = core::amountText(matchWiningCoins);
    for (const nexo::Member& member : view->members) {
        // A member can be in the list while its seat is inactive; such a member is not shown as an
        // opponent.
        if (!member.isActive)
            continue;
        if (member.isLocal) {
            localPlayerScript = member;
            setText(localPlayerCoinsText, fee);
            show(loacalPlayerCoinsGameObject, true);
            show(playerSelectionBackButton, true);
        } else {
            showRemoteMember(member);
        }
        setText(waitingPlayerText, "Waiting for other player");
        // Comes after both branches on purpose: they set the fee texts, and the local one shows
        // the back button, and showPrize() then overrides both. Moved ahead of them, it would
        // leave the fees and the back button on show beside the prize.
        if (view->memberCount() == 2)
            showPrize();
    }
}

void MultiplayerLobbyScript::showRemoteMember(const nexo::Member& member) {
    remotePlayerScript = member;
    const std::string fee = core::amountText(matchWiningCoins);
    auto* card = remotePlayerProfile;
    const auto& table = member.properties;
    if (card) {
        setText(card->userName, member.nickname);
        // An empty "FlagName" hides the flag, as on the local card, rather than keeping a picture
        // that belonged to someone else.
        card->showFlag(duel::getOr(table, duel::FlagName, "", "the opponent's table"));
        // The XP key may not have arrived yet when the opponent enters. The text is then blank
        // until onPlayerPropertiesChanged() brings another refresh.
        if (const auto* xp = duel::get(table, duel::XP))
            setText(card->playerXP, std::to_string(*xp));
        else
            setText(card->playerXP, "");
    }
    setText(remotePlayerCoinsText, fee);
    show(remotePlayerCoinsGameObject, true);
    show(playerSelectionBackButton, false);

    std::string fb = duel::getOr(table, duel::FB, "", "the opponent's table");
    platform::debugLog("fb id is: " + fb);
    int imageId = duel::getOr(table, duel::ImageId, 0, "the opponent's table");
    // Any id other than the social photo's is an ordinary avatar and needs no download. A missing
    // id is read as 0.
    if (imageId != duel::socialPhotoImageId) {
        if (card)
            card->showAvatar(imageId);
        return;
    }
    // Fetching the photo needs this player's own social session, whatever the opponent has.
    // Without one, a random avatar is shown.
    bool connected = social::isConnected() && socialLoggedIn(engine());
    if (connected) {
        platform::debugLog("Remote FB Connected, id is: " + fb);
        loadRemotePrfilePic(fb);
    } else {
        platform::debugLog("Remote FB not Connected");
        if (card)
            card->showAvatar(engine().random().range(0, 6));
    }
}

void MultiplayerLobbyScript::showPrize() {
    show(playerSelectionBackButton, false);
    show(randomPlayersAnimation, false);
    // Widened before doubling, so the product is computed in 64 bits: a fee of 1,500,000,000 gives
    // 3,000,000,000, more than a 32-bit int can hold.
    setText(rewardPlayerCoinsText, core::amountText(static_cast<std::int64_t>(matchWiningCoins) * 2));
    show(matchPlayerCoinsAnimation, true);
    show(rewardPlayerCoinsGameObject, true);
    setCoinTexts("0", "0");
    setText(waitingPlayerText, "Waiting for other player");
}

// The photo of an opponent who shows its social-network picture: the graph interface names its
// address, the social layer downloads the picture and the codec checks and decodes it.
void MultiplayerLobbyScript::loadRemotePrfilePic(const std::string& fId) {
    auto* social = engine().services().social;
    if (!social)
        return;
    // With redirect=false the graph interface answers with JSON holding the picture's address
    // instead of the picture itself; ProfilePhotoCallback() reads that address.
    m_photoRequest =
        social->graphRequest("/" + fId + "/picture?g&width=256&height=256&redirect=false", "GET",
                             [this](const platform::SocialResult& result) { ProfilePhotoCallback(result); });
}

void MultiplayerLobbyScript::ProfilePhotoCallback(const platform::SocialResult& result) {
    if (!result.error.empty() || result.cancelled)
        return;
    // Parsing with exceptions turned off: malformed text gives a discarded value that is not an
    // object, so it ends in the "no picture address" branch below like any other unusable answer.
    auto answer = nlohmann::json::parse(result.rawResult, nullptr, false);
    const nlohmann::json* url = nullptr;
    // The order of the tests matters: on a non-const JSON value, operator[] would insert a missing
    // key instead of reporting it.
    if (answer.is_object() && answer.contains("data") && answer["data"].is_object() &&
        answer["data"].contains("url"))
        url = &answer["data"]["url"];
    if (!url || !url->is_string()) {
        platform::debugLog("error: the photo answer names no picture address");
        return;
    }
    platform::debugLog("URL is: " + url->get<std::string>());
    startRoutine(DownloadPicture(url->get<std::string>()));
}

// ---- the bot ------------------------------------------------------------------------------------

void MultiplayerLobbyScript::enableBotPlayer() {
    auto& bot = MultiplayerBotScript::ensure(engine());
    // Bot types take turns: 0, 1, 2, then 0 again. The counter goes up after the type is used, so
    // it can stand at 3 between two bots and is wrapped here before the next use.
    if (PlayerInfo::botType > 2)
        PlayerInfo::botType = 0;
    int avatar = engine().random().range(0, MultiplayerBotScript::totalBotAvatars - 1);
    bot.botType = PlayerInfo::botType;
    bot.botID = avatar;
    if (auto* card = remotePlayerProfile) {
        setText(card->userName, bot.botName());
        if (card->userImage)
            card->userImage->sprite = bot.botImage();
    }
    PlayerInfo::botType += 1;
    // The bot shows the player's own level, so the two sides look evenly matched.
    if (remotePlayerProfile)
        setText(remotePlayerProfile->playerXP, std::to_string(PlayerInfo::player_Level));
    setText(remotePlayerCoinsText, core::amountText(matchWiningCoins));
    show(remotePlayerCoinsGameObject, true);

    bot.flagId = engine().random().range(0, MultiplayerBotScript::totalFlags - 1);
    if (auto* card = remotePlayerProfile) {
        std::string code = bot.botFlag();
        if (!code.empty())
            card->showFlag(code);
        if (card->flagImage)
            card->flagImage->setEnabled(true);
    }
    showPrize();
    // Must follow showPrize(), which sets this text to "Waiting for other player"; with a bot
    // there is nobody left to wait for.
    setText(waitingPlayerText, "");
    if (auto* client = room())
        client->setRoomProperties({duel::StartTime(duel::narrowTime(client->serverTime()))});
}

// ---- the countdown ------------------------------------------------------------------------------

void MultiplayerLobbyScript::OnCountdownTimerIsExpired() {
    platform::debugLog("Timer is expired");
    auto* client = room();
    // Each member's countdown expires for itself, but only the master acts on it; otherwise both
    // would try to load the scene.
    if (!client || !client->isMasterClient())
        return;
    platform::debugLog("I'm master, loading scene");
    // The room is shut before the scene changes, so no newcomer can join a duel that is about to
    // begin.
    client->setRoomOpen(false);
    client->setRoomVisible(false);
    client->loadScene(ProductInfo::MultiPlayerGamePlay);
}

// ---- leaving ------------------------------------------------------------------------------------

void MultiplayerLobbyScript::playerSelectionBackButtonFun() {
    show(gamePanel_playerSelection, false);
    show(connectingPanel, true);
    // The room is left asynchronously, and a wait still running could bring in the bot in the
    // meantime.
    stopBotWait();
    startRoutine(leaveRoom());
}

// The fee of a search left this way stays spent.
void MultiplayerLobbyScript::MainMenu() {
    // Set before disconnecting: onDisconnected() then takes the loss of connection as intended and
    // shows no reconnect panel, and further back key presses are ignored.
    leaveGame = true;
    economy::Wallet(engine().events()).forfeitStake();
    core::clickSound();
    startRoutine(waitForDisconnect());
}

// The back key takes the way out that the screen on show offers by a button: "Menu" from the stakes
// and from the connection-lost panel, and the waiting view's "Back" (out of the room, the fee given
// back) while searching. While a request is under way (the connecting panel) there is nothing to
// close, and once an opponent is found the waiting view hides its "Back": the only way out left is
// the menu button, which forfeits the stake, so a stray key does nothing then.
void MultiplayerLobbyScript::onBackKey() {
    if (leaveGame || isShown(connectingPanel))
        return;
    if (isShown(reconnectPanel) || isShown(gamePanel_matchSelection))
        MainMenu();
    else if (isShown(gamePanel_playerSelection) && isShown(playerSelectionBackButton))
        playerSelectionBackButtonFun();
}

// ---- room events --------------------------------------------------------------------------------

void MultiplayerLobbyScript::onConnectedToMaster() {
    if (!connectingPanel)
        return;
    platform::debugLog("We are connected to master");
    show(connectingPanel, false);
    show(reconnectPanel, false);
    show(gamePanel_playerSelection, false);
    show(gamePanel_matchSelection, true);
    show(gamePanel, true);
}

void MultiplayerLobbyScript::onDisconnected(const std::string& cause) {
    platform::debugLog("error: disconnected from the room service: " + cause);
    // A disconnect asked for by MainMenu() is finished by waitForDisconnect(), which goes on to
    // the main menu, so the panels are left alone.
    if (leaveGame || !reconnectPanel)
        return;
    stopBotWait();
    isPlayerInRoom = false;
    show(gamePanel_matchSelection, false);
    show(gamePanel_playerSelection, false);
    show(connectingPanel, false);
    show(gamePanel, false);
    show(reconnectPanel, true);
}

// Continues the search whether the room was found or made by CreateRoom(). It shows the waiting
// view, publishes the profile if one is pending, and starts the wait for an opponent.
void MultiplayerLobbyScript::onJoinedRoom() {
    if (!gamePanel_matchSelection)
        return;
    platform::debugLog("On Player Joined Room");
    show(connectingPanel, false);
    show(gamePanel_matchSelection, false);
    show(gamePanel_playerSelection, true);
    auto* client = room();
    const nexo::RoomView* view = client ? client->currentRoom() : nullptr;
    platform::debugLog("Joined room: " + (view ? view->name : std::string()));
    if (client && view && m_profilePending) {
        m_profilePending = false;
        // The id sent is the one used to connect: the social network's after a social login, the
        // nickname otherwise.
        std::string userId = client->authValues() ? client->authValues()->userId : nickName;
        client->setPlayerProperties(view->localActor,
                                    duel::profileWrite(PlayerInfo::playerAvatarID, PlayerInfo::flagName,
                                                       PlayerInfo::player_Level, userId));
    }
    isPlayerInRoom = true;
    // Started even if the room already holds an opponent; the next update() sees two members and
    // stops it before it can bring in a bot.
    isTimerCountdownActive = true;
    timerCountdown = 0;
    updatePlayerStatus();
}

// Finding no room is an ordinary outcome of the search, so every error code leads to the same
// step: a new room with the same stake, where others can join.
void MultiplayerLobbyScript::onJoinRandomFailed(nexo::ErrorCode code, const std::string& message) {
    platform::debugLog("OnNexoRandomJoinFailed");
    CreateRoom();
}

// No room means no match: the fee goes back and the stake choice returns with a message, instead
// of a waiting view that nothing would ever end.
void MultiplayerLobbyScript::onCreateRoomFailed(nexo::ErrorCode code, const std::string& message) {
    platform::debugLog("error: the room could not be created: " + message);
    economy::Wallet(engine().events()).refund();
    // No room was joined, so the profile write is called off and the next search asks for it
    // again.
    m_profilePending = false;
    show(connectingPanel, false);
    show(gamePanel_playerSelection, false);
    show(gamePanel_matchSelection, true);
    setText(errorMessageLabel, roomNotCreatedMessage);
}

void MultiplayerLobbyScript::onLeftRoom() {
    if (!connectingPanel)
        return;
    platform::debugLog("On left room");
    // update() stops counting once this clears the timer flag, even though isPlayerInRoom is not
    // changed here.
    stopBotWait();
    show(connectingPanel, false);
    show(reconnectPanel, false);
    show(gamePanel_playerSelection, false);
    show(gamePanel_matchSelection, true);
    show(gamePanel, true);
    setText(waitingPlayerText, "");
}

void MultiplayerLobbyScript::onPlayerEntered(const nexo::Member& member) {
    platform::debugLog("On Player Entered Room");
    updatePlayerStatus();
    auto* client = room();
    if (!client)
        return;
    int count = client->memberCount();
    if (count == 1) {
        setText(waitingPlayerText, "Waiting for other player");
        show(playerSelectionBackButton, true);
    } else if (count == 2 && client->isMasterClient()) {
        client->setRoomProperties({duel::StartTime(duel::narrowTime(client->serverTime()))});
    }
}

// The newcomer writes its profile keys once it is in the room, after the member already there was
// told it entered: the cards are refreshed when they arrive.
void MultiplayerLobbyScript::onPlayerPropertiesChanged(const nexo::Member& member,
                                                       const nexo::PropertyList&) {
    // The player's own profile write also comes back as an event. It is skipped because the local
    // card is filled from PlayerInfo.
    if (!member.isLocal)
        updatePlayerStatus();
}

// ---- routines -----------------------------------------------------------------------------------

platform::Routine MultiplayerLobbyScript::adsCoRoutine() {
    // Runs beside the connection attempt and does not wait for its result.
    co_await platform::WaitSeconds{1.5};
    engine().events().publish(SkippableVideoWanted{});
}

platform::Routine MultiplayerLobbyScript::connectionCoRoutine() {
    co_await platform::WaitSeconds{8};
    auto* client = room();
    // Acts only if the attempt is still open after 8 seconds. If the connecting panel is gone or
    // the client has connected, another path has already moved on.
    if (connectingPanel && connectingPanel->activeSelf() && !(client && client->isConnected())) {
        show(gamePanel, false);
        show(connectingPanel, false);
        show(reconnectPanel, true);
    }
}

platform::Routine MultiplayerLobbyScript::leaveRoom() {
    // The refund comes first and does not depend on how or when the room is left.
    economy::Wallet(engine().events()).refund();
    auto* client = room();
    if (client && client->inRoom()) {
        client->setRoomOpen(false);
        client->setRoomVisible(false);
        client->leaveRoom(true);
    }
    co_await platform::WaitUntil{[this] {
        auto* c = room();
        return !c || !c->inRoom();
    }};
    // Needed for a player who was not in a room: no onLeftRoom() comes then, the wait ends at
    // once, and these lines bring back the stake panel.
    show(connectingPanel, false);
    show(gamePanel_matchSelection, true);
}

platform::Routine MultiplayerLobbyScript::waitForDisconnect() {
    show(connectingPanel, true);
    if (auto* client = room()) {
        // ConnectWithNexo() builds on whatever auth values the client holds, so clearing them
        // keeps this session's user id and token out of the next one.
        client->clearAuthValues();
        client->disconnect();
    }
    // Scene loading waits for the disconnect to complete. A missing client ends the wait
    // immediately.
    co_await platform::WaitUntil{[this] {
        auto* c = room();
        return !c || c->state() == nexo::ClientState::Disconnected;
    }};
    startRoutine(waitForAdAndLoadScene());
}

// The address is taken by value because the routine outlives the call that starts it; a reference
// to the caller's temporary string would dangle after the first wait.
platform::Routine MultiplayerLobbyScript::DownloadPicture(std::string url) {
    auto* social = engine().services().social;
    if (!social)
        co_return;
    // Cleared before the request, or the wait below would end at once on the answer to an earlier
    // download.
    m_photoResponse.reset();
    // The call is a member: once the lobby is gone its completion never runs.
    m_photoDownload = social->fetchPicture(
        url, [this](const platform::SocialPicture& picture) { m_photoResponse = picture; });
    co_await platform::WaitUntil{[this] { return m_photoResponse.has_value(); }};
    auto* codec = engine().services().codec;
    if (!m_photoResponse->ok() || !codec) {
        platform::debugLog("error: the opponent's photo could not be downloaded: " + m_photoResponse->error);
        co_return;
    }
    const std::string& bytes = m_photoResponse->bytes;
    // The span only views the bytes held in m_photoResponse. Decoding happens without another wait
    // in between, so they stay in place while it reads them.
    auto picture = codec->decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "remotePlayerPhoto");
    if (!picture.ok()) {
        platform::debugLog("error: the opponent's photo is not a picture: " + picture.error().message);
        co_return;
    }
    // Reached only with a decoded picture; each failure above returns early and leaves the card's
    // current picture as it is. The photo is kept in a static, so it remains after the lobby is
    // gone.
    RemotePlayerPhoto = picture.value();
    if (remotePlayerProfile && remotePlayerProfile->userImage)
        remotePlayerProfile->userImage->sprite = RemotePlayerPhoto;
}

platform::Routine MultiplayerLobbyScript::waitForAdAndLoadScene() {
    co_await platform::WaitSeconds{1};
    platform::debugLog("Nexo disconnected");
    engine().scenes().load(ProductInfo::MainMenu);
}

// ---- reflection ---------------------------------------------------------------------------------

const platform::ClassInfo& MultiplayerLobbyScript::table() {
    using L = MultiplayerLobbyScript;
    // Built on the first call and shared afterwards. Each string repeats its member's identifier
    // exactly, unusual spellings included, and the compiler does not check the two against each
    // other, so renaming a member leaves its string unchanged.
    static const platform::ClassInfo info =
        platform::Reflect<L>("MultiplayerLobbyScript")
            .staticState(&L::RemotePlayerPhoto)
            .staticField("instance", &L::instance)
            .field("gamePanel", &L::gamePanel)
            .field("gamePanel_matchSelection", &L::gamePanel_matchSelection)
            .field("gamePanel_playerSelection", &L::gamePanel_playerSelection)
            .field("connectingPanel", &L::connectingPanel)
            .field("reconnectPanel", &L::reconnectPanel)
            .field("playerSelectionBackButton", &L::playerSelectionBackButton)
            .field("localPlayerProfile", &L::localPlayerProfile)
            .field("remotePlayerProfile", &L::remotePlayerProfile)
            .field("loacalPlayerCoinsGameObject", &L::loacalPlayerCoinsGameObject)
            .field("remotePlayerCoinsGameObject", &L::remotePlayerCoinsGameObject)
            .field("rewardPlayerCoinsGameObject", &L::rewardPlayerCoinsGameObject)
            .field("matchPlayerCoinsAnimation", &L::matchPlayerCoinsAnimation)
            .field("randomPlayersAnimation", &L::randomPlayersAnimation)
            .field("localPlayerCoinsText", &L::localPlayerCoinsText)
            .field("remotePlayerCoinsText", &L::remotePlayerCoinsText)
            .field("rewardPlayerCoinsText", &L::rewardPlayerCoinsText)
            .field("localPlayerExperience", &L::localPlayerExperience)
            .field("errorMessageLabel", &L::errorMessageLabel)
            .field("waitingPlayerText", &L::waitingPlayerText)
            .field("startCountdown", &L::startCountdown)
            .field("matchWiningCoins", &L::matchWiningCoins)
            .field("nickName", &L::nickName)
            .field("leaveGame", &L::leaveGame)
            .field("isPlayerInRoom", &L::isPlayerInRoom)
            .field("isTimerCountdownActive", &L::isTimerCountdownActive)
            .field("timerCountdown", &L::timerCountdown)
            .op("ConnectWithNexo", &L::ConnectWithNexo)
            .op("ApplyMatchMakingAndJoiOrCreateRoom", &L::ApplyMatchMakingAndJoiOrCreateRoom)
            .op("playerSelectionBackButtonFun", &L::playerSelectionBackButtonFun)
            .op("MainMenu", &L::MainMenu)
            .op("enableBotPlayer", &L::enableBotPlayer)
            .op("updatePlayerStatus", &L::updatePlayerStatus)
            .build();
    return info;
}

} // namespace zarvello
