// The match of MultiplayerGameplayScript: creation and the profile cards, dealing, the claims of
// both sides, the game-over decision and the results with their payment.
#include "duel/MultiplayerGameplayScript.h"
#include "core/Amount.h"
#include "core/NullSafe.h"

#include "board/CardsInventory.h"
#include "board/PowerUpBar.h"
#include "core/GameEvents.h"
#include "core/Instance.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "duel/DuelEvents.h"
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerGameManager.h"
#include "duel/SocialPhotos.h"
#include "economy/Wallet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/render/Flags.h"
#include "platform/room/RoomClient.h"
#include "platform/social/SocialSdk.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "social/SocialConnection.h"

namespace zarvello {

// Runs a card match between the local player and either another room member or a bot, from the
// first deal to the payment and the restart. Deals and the players' claims travel as room
// properties: a write shows nothing by itself, and the change that comes back goes through
// m_ledger, whose verdict moves the scores and the table. The bot's cards skip the room and are
// counted in MultiplayerBotScript. When the last card is taken, isGameEnded closes the match to
// further play and a chain of timed routines shows the results, pays the wallet and opens the
// rematch panel. The expired countdown then resets the shared counters and the master deals again.
MultiplayerGameplayScript* MultiplayerGameplayScript::instance = nullptr;

namespace {
using core::setText;
using core::show;

// The profile cards: the duel fills them field by field.
platform::SpritePtr avatarOf(const MultiPlayerProfileScript& card, int index) {
    // The sign is tested before the cast: a negative index turned into std::size_t would become a
    // huge number.
    if (index >= 0 && index < static_cast<int>(card.playerAvatars.size()))
        return card.playerAvatars[static_cast<std::size_t>(index)];
    // A bad index falls back to the first avatar, and a card without avatars gives null, which
    // setPicture stores as it is.
    platform::debugLog("duel: avatar " + std::to_string(index) + " is out of range; avatar 0 shown");
    return card.playerAvatars.empty() ? nullptr : card.playerAvatars.front();
}
void setPicture(MultiPlayerProfileScript& card, platform::SpritePtr picture) {
    if (card.userImage)
        card.userImage->sprite = std::move(picture);
}
void setName(MultiPlayerProfileScript& card, const std::string& name) {
    setText(card.userName, name);
}
void setLevel(MultiPlayerProfileScript& card, const std::string& level) {
    setText(card.playerXP, level);
}
// Shows the flag of `code` on both cards of a side; a code without a picture shows no flag.
void setFlags(MultiPlayerProfileScript* match, MultiPlayerProfileScript* results, const std::string& code,
              bool keepOnMissing) {
    // An empty code counts as known and is handed to showFlag. For an unknown code, keepOnMissing
    // leaves the current flag image as it is (the local side), while without it the image is
    // switched off (the opponent's side).
    bool known = code.empty() || platform::flagSprite(code) != nullptr;
    for (auto* card : {match, results}) {
        if (!card || !card->flagImage)
            continue;
        if (known)
            card->showFlag(code);
        else if (!keepOnMissing)
            card->flagImage->setEnabled(false);
    }
    if (!known)
        platform::debugLog("duel: no flag picture for \"" + code + "\"");
}
// Copies picture, name and level, each where both cards have the widget. The flag is left out
// because setFlags writes it to both cards itself.
void copyCard(MultiPlayerProfileScript& to, const MultiPlayerProfileScript& from) {
    if (to.userImage && from.userImage)
        to.userImage->sprite = from.userImage->sprite;
    if (to.userName && from.userName)
        to.userName->text = from.userName->text;
    if (to.playerXP && from.playerXP)
        to.playerXP->text = from.playerXP->text;
}

// The shares of a result, through the social account once it has them.
template <class Account = FacebookScript> void shareResult(int local, int remote, int coins) {
    // The test depends on the template parameter, so an account class without these methods makes
    // it false and selects the logging branch instead of failing to compile.
    if constexpr (requires(Account & a) {
                      a.ShareOnFacebookLocalWinner(coins);
                      a.ShareOnFacebookRemoteWinner();
                      a.ShareOnFacebookGameDraw();
                  }) {
        if (!Account::instance)
            return;
        // Takes the final scores, not a win flag, so equal scores fall through to the draw. The
        // coins go along for a local win alone.
        if (local > remote)
            Account::instance->ShareOnFacebookLocalWinner(coins);
        else if (local < remote)
            Account::instance->ShareOnFacebookRemoteWinner();
        else
            Account::instance->ShareOnFacebookGameDraw();
    } else {
        platform::debugLog("duel: sharing a result needs the social account");
    }
}
} // namespace

// ---- access -----------------------------------------------------------------------------------
platform::RoomClient* MultiplayerGameplayScript::room() const {
    // May be null, so callers test the result before using it.
    return platform::roomClient(engine());
}
const nexo::RoomView* MultiplayerGameplayScript::roomView() const {
    auto* client = room();
    return client ? client->currentRoom() : nullptr;
}
const nexo::Member* MultiplayerGameplayScript::localMember() const {
    const auto* view = roomView();
    return view ? view->localMember() : nullptr;
}
const nexo::Member* MultiplayerGameplayScript::opponent() const {
    const auto* view = roomView();
    if (!view)
        return nullptr;
    // The remembered actor number comes first. If it is 0 or no longer matches a member, the first
    // member that is not local is taken instead, and null means no opponent is in the room.
    if (remotePlayerScript)
        if (const auto* m = view->member(remotePlayerScript))
            return m;
    for (const auto& m : view->members)
        if (!m.isLocal)
            return &m;
    return nullptr;
}

// One side's stake, not the whole pot. A missing or negative "WinCoins" counts as 0. Without a
// room the stake is derived from the last pot: winnerCoins is set to twice the stake, so a pot of
// 200 still gives 100 after the room is gone.
int MultiplayerGameplayScript::stake() const {
    if (const auto* view = roomView()) {
        std::int32_t fee = duel::getOr(view->properties, duel::WinCoins, 0, "the room");
        return fee > 0 ? fee : 0;
    }
    return winnerCoins / 2;
}

// Human duels count the claims this client saw confirmed, not the "score" property in the player's
// table. A bot duel keeps both counters in MultiplayerBotScript and reads 0 when that is absent.
int MultiplayerGameplayScript::localScore() const {
    if (m_botDuel)
        return MultiplayerBotScript::instance ? MultiplayerBotScript::instance->playerScore : 0;
    return localClaims;
}
int MultiplayerGameplayScript::remoteScore() const {
    if (m_botDuel)
        return MultiplayerBotScript::instance ? MultiplayerBotScript::instance->botScore : 0;
    return remoteClaims;
}

// A bot's name exists on its profile card alone. For a human the nickname in the room wins, and
// the card's text still serves after the opponent has left.
std::string MultiplayerGameplayScript::opponentName() const {
    if (m_botDuel)
        return remotePlayerProfile && remotePlayerProfile->userName ? remotePlayerProfile->userName->text
                                                                    : "";
    if (const auto* m = opponent())
        return m->nickname;
    return remotePlayerProfile && remotePlayerProfile->userName ? remotePlayerProfile->userName->text : "";
}

// Hides buzzerImage in both directions, because that image marks a card taken by the other side.
// The code for such a card sets the two widgets itself.
void MultiplayerGameplayScript::showBuzzer(bool on) {
    show(buzzerButton, on);
    show(buzzerImage, false);
}

// ---- lifecycle --------------------------------------------------------------------------------
void MultiplayerGameplayScript::onCreate() {
    core::publishInstance(instance, this);
    winnerCoins = localPlayerScore = remotePlayerScore = 0;
    rematchPanelActive = isRematchButtonClicked = rematchInProgressLocal = rematchInProgressRemote = false;
    inviteByLocalPlayer = true;
    totalCards = PlayerInfo::multPlayerTotalRings;
    isGameEnded = false;
    // The mode is copied once here, and the rest of the match reads the copy, so a later change of
    // the PlayerInfo flag does not switch a running match.
    m_botDuel = PlayerInfo::isBotModeActive;
    core::playSound([](SoundController& s) { s.changeMusicType(false); });
}

// The callbacks capture this object, so each connection is kept in a member and cut again in
// onDisable. A new subscription here needs its disconnect there.
void MultiplayerGameplayScript::onEnable() {
    if (auto* client = room())
        m_room = client->addListener(*this);
    m_countdown = MultiplayerCountdownTimer::OnCountdownTimerHasBeenExpired().connect(
        [this] { OnCountdownTimerIsBeenExpired(); });
    m_botTurn = engine().events().subscribe<duel::BotTurnExpired>(
        [this](const duel::BotTurnExpired&) { playBotCard(); });
    // A ring prop of a test scene credits the local player through the same operation as a claim.
    m_rings =
        engine().events().subscribe<RingEntered>([this](const RingEntered& e) { AddPlayerCard(e.rings); });
}

void MultiplayerGameplayScript::onDisable() {
    m_room.disconnect();
    m_countdown.disconnect();
    m_botTurn.disconnect();
    m_rings.disconnect();
}

void MultiplayerGameplayScript::onDestroy() {
    core::retractInstance(instance, this);
    // A restart countdown still running belongs to this scene: the next duel scene must not find
    // it running and restart a match at its first frame.
    MultiplayerCountdownTimer::isTimerRunning = false;
}

void MultiplayerGameplayScript::onStart() {
    show(controlButtons, true);
    show(quitChallengeButtonGameObject, true);
    // Has to come before DuelStarted and the first deal: it records the actor numbers by which
    // claims are told apart, and it computes the pot.
    updatePlayerStatus();
    RefreshUIViews();
    // The ledger takes over the room's present state before anything is dealt, because writeDeal
    // numbers the next card from it.
    if (const auto* view = roomView())
        m_ledger.adopt(view->properties);
    economy::Wallet(engine().events()).stakeInPlay();
    engine().events().publish(DuelStarted{stake(), m_botDuel});
    dealFirstCard();
}

// Each client runs this at its start, so the master check keeps two members from both writing an
// opening deal.
void MultiplayerGameplayScript::dealFirstCard() {
    auto* client = room();
    if (client && client->isMasterClient())
        writeDeal(true);
}

// Only writes the deal to the room. The card reaches the table when the change arrives in
// onRoomPropertiesChanged, the same way for the writer and the other side.
void MultiplayerGameplayScript::writeDeal(bool opensMatch) {
    auto* client = room();
    if (!client)
        return;
    // One above the ledger's number: after deal 4 this writes deal 5. A deal that does not move
    // the ledger to a new number is dropped on arrival.
    std::int32_t no = m_ledger.currentCard() + 1;
    // Drawn afresh for each deal with no memory of earlier ones, so the same card can turn up
    // twice in a match.
    int id = engine().random().range(0, duel::cardCount);
    client->setRoomProperties(duel::dealWrite(id, no, opensMatch));
}

void MultiplayerGameplayScript::update() {
    // The code below uses disconnectedPanel without further tests, so an object without the panel
    // removes itself and ends its step here.
    if (!disconnectedPanel) {
        gameObject().destroy();
        return;
    }
    if (engine().input().backKeyDown())
        onBackKey();
    auto* client = room();
    if (client && client->inRoom()) {
        // The panel is switched only when its state disagrees with the connection, not on each
        // frame.
        bool connected = client->isConnected();
        if (connected && disconnectedPanel->activeSelf())
            show(disconnectedPanel, false);
        else if (!connected && !disconnectedPanel->activeSelf())
            show(disconnectedPanel, true);
        refreshRematchPanel();
        // Once the match has ended the score texts stand still. GameOverFunction refreshes them a
        // last time for that reason.
        if (!isGameEnded)
            UpdatePlayerTexts();
    }
}

// ---- profile cards ----------------------------------------------------------------------------
void MultiplayerGameplayScript::fillLocalCards() {
    auto* card = localPlayerProfile;
    if (!card)
        return;
    int id = PlayerInfo::playerAvatarID;
    // The social id is a marker and not an index into the avatars. If no photo can be had, avatar
    // 0 is used in its place.
    platform::SpritePtr photo = id == duel::socialPhotoImageId ? duel::localSocialPhoto() : nullptr;
    setPicture(*card, photo ? photo : avatarOf(*card, id == duel::socialPhotoImageId ? 0 : id));
    setName(*card, PlayerInfo::player_Name);
    setLevel(*card, std::to_string(PlayerInfo::player_Level));
    // Runs on both cards before the copy below, which does not carry the flag.
    setFlags(localPlayerProfile, localPlayerProfileGameOver, PlayerInfo::flagName, true);
    if (localPlayerProfileGameOver)
        copyCard(*localPlayerProfileGameOver, *card);
}

void MultiplayerGameplayScript::fillBotCards() {
    auto* bot = MultiplayerBotScript::instance;
    if (!bot || !remotePlayerProfile)
        return;
    // Type 2 picks the men's lists and any other value the women's. Names and faces share the one
    // index botID, so the two lists have to keep the same order.
    bool man = bot->botType == 2;
    const auto& names = man ? bot->menNames : bot->womenNames;
    const auto& faces = man ? bot->menImages : bot->womenImages;
    // A negative id becomes a huge number in this cast, so the size tests below catch it together
    // with ids that are too large: the name turns empty and the picture stays as it was.
    auto at = static_cast<std::size_t>(bot->botID);
    setName(*remotePlayerProfile, at < names.size() ? names[at] : "");
    if (at < faces.size())
        setPicture(*remotePlayerProfile, faces[at]);
    auto flag = static_cast<std::size_t>(bot->flagId);
    setFlags(remotePlayerProfile, remotePlayerProfileGameOver,
             flag < bot->flagNames.size() ? bot->flagNames[flag] : "", false);
    // The bot shows the local player's own level, so the two sides look evenly matched.
    setLevel(*remotePlayerProfile, std::to_string(PlayerInfo::player_Level));
    if (remotePlayerProfileGameOver)
        copyCard(*remotePlayerProfileGameOver, *remotePlayerProfile);
}

void MultiplayerGameplayScript::fillRemoteCards(const nexo::Member& member) {
    auto* card = remotePlayerProfile;
    if (!card)
        return;
    const auto& table = member.properties;
    // The table is written by the other client, so each value is read with a fallback: image 0, no
    // flag, level 1.
    std::int32_t imageId = duel::getOr(table, duel::ImageId, 0, "the opponent's table");
    if (imageId == duel::socialPhotoImageId) {
        auto* sdk = engine().services().social;
        bool connected = social::isConnected() && sdk && sdk->isLoggedIn();
        platform::SpritePtr photo = connected ? duel::remoteSocialPhoto() : nullptr;
        if (photo) {
            setPicture(*card, photo);
        } else {
            platform::debugLog("Remote FB not Connected");
            // Chosen anew on each call, so the face can differ between two fillings of the card.
            // The results card stays in step because it is copied from this one afterwards.
            setPicture(*card, avatarOf(*card, engine().random().range(0, 6)));
        }
    } else {
        setPicture(*card, avatarOf(*card, imageId));
    }
    setName(*card, member.nickname);
    setFlags(remotePlayerProfile, remotePlayerProfileGameOver,
             duel::getOr(table, duel::FlagName, std::string(), "the opponent's table"), false);
    setLevel(*card, std::to_string(duel::getOr(table, duel::XP, 1, "the opponent's table")));
    if (remotePlayerProfileGameOver)
        copyCard(*remotePlayerProfileGameOver, *card);
}

void MultiplayerGameplayScript::updatePlayerStatus() {
    if (m_botDuel) {
        platform::debugLog("I'm a bot");
        platform::debugLog("I'm a local player");
        if (const auto* local = localMember())
            localPlayerScript = local->actor;
        if (auto* bot = MultiplayerBotScript::instance)
            bot->playerScore = 0;
        fillLocalCards();
        fillBotCards();
    } else if (const auto* view = roomView()) {
        // Records both actor numbers along the way. With no opponent in the room yet,
        // remotePlayerScript stays as it was, and UpdatePlayerTexts reads 0 there as "still
        // waiting".
        for (const auto& member : view->members) {
            if (member.isLocal) {
                localPlayerScript = member.actor;
                fillLocalCards();
            } else {
                remotePlayerScript = member.actor;
                fillRemoteCards(member);
            }
        }
        // Our own score starts at 0 unless this is a return into a match under way (adoptRoom).
        if (auto* client = room(); client && localPlayerScript && localClaims == 0)
            duel::setScore(*client, localPlayerScript, 0);
    }
    // The pot is both stakes together: a stake of 100 makes 200. It is set after the players are
    // known and is reused by the results, the sharing and stake() itself.
    winnerCoins = 2 * stake();
    setText(rewardCoinsTextGameOver, core::amountText(winnerCoins));
}

void MultiplayerGameplayScript::RefreshUIViews() {
    auto* client = room();
    if (!client || !client->inRoom() || isGameEnded)
        return;
    // Two humans must both be present before the game view opens. A bot is not a room member, so a
    // bot duel does not wait for a second one.
    if (humanDuel() && client->memberCount() != 2)
        return;
    show(disconnectedPanel, false);
    show(connectingPanel, false);
    show(gameUiView, true);
}

void MultiplayerGameplayScript::UpdatePlayerTexts() {
    if (m_botDuel) {
        setText(remotePlayerCardsGamePlay, std::to_string(remoteScore()));
        setText(localPlayerCardsGamePlay, std::to_string(localScore()));
    } else {
        if (const auto* m = opponent()) {
            setText(remotePlayerCardsGamePlay, std::to_string(remoteScore()));
            if (remotePlayerProfile)
                setName(*remotePlayerProfile, m->nickname);
        } else if (remotePlayerScript != 0) {
            // The opponent was here and has gone (its seat dropped, a walkover under way): the
            // pill keeps the cards it won until the results show.
            setText(remotePlayerCardsGamePlay, std::to_string(remoteScore()));
        } else {
            setText(remotePlayerCardsGamePlay, "waiting for another player");
        }
        if (localPlayerScript) {
            setText(localPlayerCardsGamePlay, std::to_string(localScore()));
            if (localPlayerProfile)
                setName(*localPlayerProfile, PlayerInfo::player_Name);
        }
    }
    setText(totalCardsText, std::to_string(totalCards));
}

// ---- dealing ----------------------------------------------------------------------------------
void MultiplayerGameplayScript::onRoomPropertiesChanged(const nexo::PropertyList& changed) {
    duel::ClaimLedger::Claim claim;
    // Taken before the ledger sees the change. Comparing the number afterwards is how a new deal
    // is told from a repeated or outdated one, since the ledger has already moved on by then.
    std::int32_t dealBefore = m_ledger.currentCard();
    auto verdict = m_ledger.onRoomChange(changed, &claim);
    bool dealt = m_ledger.currentCard() != dealBefore;
    // Both clients reach their scores from here, by judging the same room change, and not from the
    // press of the buzzer.
    if (verdict == duel::ClaimLedger::Verdict::Won) {
        onClaimWon(claim);
    } else if (verdict != duel::ClaimLedger::Verdict::None) {
        platform::debugLog(std::string("duel: claim of card ") + std::to_string(claim.cardNo) + " by #" +
                           std::to_string(claim.actor) + " is " + duel::verdictName(verdict) + "; ignored");
        // Our own claim was turned down, so the mark is lifted. Left set, it would make
        // requestClaim return at once until the next card or another claim cleared it.
        if (claim.actor == localPlayerScript && m_claimPending)
            m_claimPending = false;
    }
    // One change can hold a claim, a deal or both. Without "CardId" there is no deal, and the
    // claim has been handled above.
    if (!duel::names(changed, duel::CardId))
        return;
    const auto* id = duel::get(changed, duel::CardId);
    // The null test covers a value that is absent or of another type and must come before the
    // range tests. Valid ids run from 0 to cardCount - 1.
    if (!id || *id < 0 || *id >= duel::cardCount) {
        platform::debugLog("duel: a deal names no card of the deck (\"CardId\" must be an int from 0 to " +
                           std::to_string(duel::cardCount - 1) + "); ignored");
        return;
    }
    if (!dealt) {
        platform::debugLog("duel: a deal without a new \"CardNo\" (after deal " +
                           std::to_string(m_ledger.currentCard()) + "); ignored");
        return;
    }
    if (isGameEnded) {
        // The master's first deal of a rematch may come just before our own countdown ends.
        if (rematchInProgressLocal || rematchInProgressRemote) {
            // Resets the match first, which clears isGameEnded, so that waitForInstance does not
            // discard this deal. When our own countdown ends later, the method returns at its
            // first test.
            OnCountdownTimerIsBeenExpired();
        } else {
            platform::debugLog("duel: a deal after the end of the match; ignored");
            return;
        }
    }
    m_pendingDealNo = m_ledger.currentCard();
    // The id is passed by value because the pointer looks into the change just received, while the
    // routine goes on after this call has returned.
    startRoutine(waitForInstance(*id, m_pendingDealNo));
}

// Puts a card on the table after a delay. Deals from the room and the bot duel's local next card
// both end up here.
platform::Routine MultiplayerGameplayScript::waitForInstance(int cardId, std::int32_t cardNo) {
    co_await platform::WaitSeconds{dealDelay};
    // Tested after the wait, since the match can end while the card is still on its way.
    if (isGameEnded)
        co_return;
    // Counted when the card is shown, not when it is won. With one card left this gives 0 while
    // the last card lies on the table, so whoever takes it finds 0 and ends the match.
    totalCards -= 1;
    // The shown number and the cleared mark come before the buzzer opens, because requestClaim
    // checks both.
    m_shownCardNo = cardNo;
    m_claimPending = false;
    initializeCard(cardId);
    if (auto* bot = MultiplayerBotScript::instance)
        bot->startPlayerTurnTimer();
}

void MultiplayerGameplayScript::initializeCard(int cardId) {
    if (auto* board = MultiplayerGameManager::instance)
        board->initializeCard(cardId);
    showBuzzer(true);
}

// ---- claims -----------------------------------------------------------------------------------
void MultiplayerGameplayScript::requestClaim() {
    auto* client = room();
    if (isGameEnded || m_claimPending || !client || !localPlayerScript)
        return;
    // During the deal delay the ledger already holds the next number while the old card is still
    // on show. Comparing the two keeps a late press from claiming a card that is not visible yet.
    if (m_shownCardNo != m_ledger.currentCard() || !m_ledger.cardOpen()) {
        platform::debugLog("duel: the card on show is already won");
        return;
    }
    // Set before the write, so a second press is dropped while the first claim is under way.
    m_claimPending = true;
    show(buzzerButton, false);
    // The claim and its condition carry the same card number. The result here says only whether
    // the claim went out; who gets the card is decided when the change comes back through the
    // ledger.
    if (auto sent = duel::conditionalRoomWrite(*client, duel::claimWrite(m_shownCardNo, localPlayerScript),
                                               duel::claimCondition(m_shownCardNo));
        !sent.ok()) {
        // Not sent (the connection is down): the card stays the player's to claim.
        platform::debugLog("duel: the claim could not be sent: " + sent.message());
        m_claimPending = false;
        reopenCard();
    }
}

void MultiplayerGameplayScript::onClaimWon(const duel::ClaimLedger::Claim& claim) {
    if (isGameEnded)
        return;
    if (claim.actor == localPlayerScript) {
        m_claimPending = false;
        if (auto* board = MultiplayerGameManager::instance)
            board->CardAchieved(true);
        // Also writes the next deal or ends the match. As the winner's client does this and the
        // loser's does not, one side deals per claimed card.
        AddPlayerCard(1);
        return;
    }
    if (claim.actor != remotePlayerScript) {
        platform::debugLog("duel: card " + std::to_string(claim.cardNo) + " claimed by #" +
                           std::to_string(claim.actor) + ", who is not in this duel; ignored");
        return;
    }
    if (m_claimPending)
        platform::debugLog("duel: card " + std::to_string(claim.cardNo) + " went to the opponent first");
    m_claimPending = false;
    // Counts the opponent's card without dealing, because the next deal comes from the opponent's
    // client.
    remoteClaims += 1;
    showRemoteClaim();
}

// Undoes the lock after a claim that was not sent: the buzzer returns and the inventory accepts
// drops again.
void MultiplayerGameplayScript::reopenCard() {
    showBuzzer(true);
    if (auto* board = MultiplayerGameManager::instance)
        if (board->cardInventoryScript)
            board->cardInventoryScript->acceptsDrops = true;
}

void MultiplayerGameplayScript::showRemoteClaim() {
    show(buzzerButton, false);
    show(buzzerImage, true);
    if (auto* board = MultiplayerGameManager::instance)
        board->CardAchieved(false);
    startRoutine(waitForScoreUpdate());
}

// Credits the local player and moves the match on. Claims come in with 1 and ring events with
// their own number. After the last card it goes to the result instead of another deal.
void MultiplayerGameplayScript::AddPlayerCard(int rings) {
    if (isGameEnded)
        return;
    auto* client = room();
    // Raises a flag in our own table. The other client answers it in onPlayerPropertiesChanged by
    // setting it back to 0.
    if (client && localPlayerScript)
        client->setPlayerProperties(localPlayerScript, {duel::CardAchieved(1)});
    if (m_botDuel) {
        if (auto* bot = MultiplayerBotScript::instance)
            bot->playerScore += rings;
    } else {
        // This count decides the score. The property written from it is a report, which the other
        // side compares with its own count and otherwise ignores.
        localClaims += rings;
        if (client && localPlayerScript)
            duel::setScore(*client, localPlayerScript, localClaims);
    }
    show(buzzerButton, false);
    if (totalCards <= 0)
        checkGameOverFun();
    else
        writeDeal(false);
}

void MultiplayerGameplayScript::onPlayerPropertiesChanged(const nexo::Member& member,
                                                          const nexo::PropertyList& changed) {
    if (!member.isLocal) {
        // Keys the opponent wrote with another type than their own are the opponent's fault:
        // said once here, read as absent everywhere.
        for (const auto& [key, value] : changed)
            if (key != duel::FlagName.name && key != duel::FB.name &&
                !std::holds_alternative<std::int32_t>(value))
                platform::debugLog("duel: the opponent wrote \"" + key + "\" as " + duel::typeName(value) +
                                   ", expected int; ignored");
    }
    // "scored" is written just before a member leaves through its own exits: its departure that
    // follows is for good, not a lost connection.
    if (!member.isLocal && duel::names(changed, duel::Scored))
        m_opponentLeaving = true;
    // After the end, changes are passed on for the rematch, ours included, so the filter on the
    // opponent's actor number comes later.
    if (isGameEnded) {
        handleOpponentRematch(member);
        return;
    }
    if (member.isLocal || member.actor != remotePlayerScript)
        return;
    if (const auto* achieved = duel::get(member.properties, duel::CardAchieved); achieved && *achieved == 1)
        if (auto* client = room())
            client->setPlayerProperties(member.actor, {duel::CardAchieved(0)});
    // A mismatch is logged and nothing more: with 3 claims counted here and a "score" of 5, the
    // opponent stays at 3.
    if (const auto* score = duel::get(changed, duel::Score); score && *score != remoteClaims)
        platform::debugLog("duel: the opponent's \"score\" reads " + std::to_string(*score) + " but it won " +
                           std::to_string(remoteClaims) + " cards; its claims count");
}

void MultiplayerGameplayScript::playBotCard() {
    if (isGameEnded || !m_botDuel)
        return;
    // The player cannot play under the connection-lost panel, so the bot waits too: it takes its
    // full turn again once the player is back.
    if (auto* client = room(); client && !client->isConnected()) {
        if (auto* bot = MultiplayerBotScript::instance)
            bot->startPlayerTurnTimer();
        return;
    }
    platform::debugLog("playing bit card");
    show(buzzerButton, false);
    show(buzzerImage, true);
    if (auto* board = MultiplayerGameManager::instance)
        board->CardAchieved(false);
    // The bot's card is counted here and not written to the room, so the ledger still holds the
    // current deal open.
    if (auto* bot = MultiplayerBotScript::instance)
        bot->botScore += 1;
    startRoutine(waitForScoreUpdate());
}

platform::Routine MultiplayerGameplayScript::waitForScoreUpdate() {
    if (m_botDuel) {
        co_await platform::NextFrame{};
        // The next card is started locally under the same number, as the ledger has not moved. If
        // the bot takes the card of deal 3, the next one is shown as 3 too, the player can claim
        // it, and winning it writes deal 4.
        if (totalCards <= 0 && !isGameEnded)
            checkGameOverFun();
        else if (!isGameEnded)
            startRoutine(waitForInstance(engine().random().range(0, duel::cardCount), m_shownCardNo));
        co_return;
    }
    co_await platform::WaitSeconds{scoreWait};
    // The end is tested again after the wait, since another path may have ended the match
    // meanwhile. With cards left nothing happens here, because the opponent's client deals.
    if (totalCards <= 0 && !isGameEnded)
        checkGameOverFun();
}

// ---- the end ----------------------------------------------------------------------------------
void MultiplayerGameplayScript::checkGameOverFun() {
    isGameEnded = true;
    platform::debugLog("Card Completed");
    int L = localScore(), R = remoteScore();
    if (m_botDuel)
        if (auto* bot = MultiplayerBotScript::instance)
            bot->totalGamesPlayedByBot += 1;
    // The final scores are kept apart from the running ones. They have to be set before the call
    // below, whose DuelEnded event reads them, and shareOnFacebook uses them later.
    localPlayerScore = L;
    remotePlayerScore = R;
    // With 6 cards to 4 and a stake of 100 this passes won, no draw, 200 coins and 6 cards.
    GameOverFunction(L > R, L == R, 2 * stake(), L);
}

void MultiplayerGameplayScript::GameOverFunction(bool isLocalPlayerWon, bool isMatchDraw, int coins,
                                                 int cardsCollected) {
    // The last claim ends the match in the frame it is made: the score texts show it before they
    // stop being refreshed.
    UpdatePlayerTexts();
    show(localCoinsAnimation, false);
    show(remoteCoinsAnimation, false);
    show(drawCoinsAnimation, false);
    // Stops both the restart countdown and the bot's turn, so neither runs on into the results.
    MultiplayerCountdownTimer::isTimerRunning = false;
    isGameEnded = true;
    show(controlButtons, false);
    show(quitChallengeButtonGameObject, false);
    MultiplayerBotScript::isPlayerTurnTimerStarted = false;
    publishEnded();
    startRoutine(waitForGameFinish(isLocalPlayerWon, isMatchDraw, coins, cardsCollected));
}

void MultiplayerGameplayScript::publishEnded() {
    engine().events().publish(DuelEnded{localPlayerScore, remotePlayerScore, winnerCoins});
}

platform::Routine MultiplayerGameplayScript::waitForGameFinish(bool isLocalPlayerWon, bool isMatchDraw,
                                                               int coins, int cardsCollected) {
    co_await platform::WaitSeconds{resultsDelay};
    show(rewardCoinsGameObject, true);
    rematchPanelActive = false;
    isRematchButtonClicked = false;
    show(rematchPanel, false);
    // The result code is 0 for a local win, 1 for a remote win and 2 for a draw. A draw is tested
    // first and overrides the win flag.
    int code = 1;
    if (isMatchDraw) {
        // Each side gets half the pot back: 200 shows as 100, the amount paid later.
        setText(rewardCoinsTextGameOver, core::amountText(coins / 2));
        code = 2;
        cardsCollected = 0;
    } else if (isLocalPlayerWon) {
        code = 0;
    } else {
        cardsCollected = 0;
    }
    show(localPlayerWinnerGameObject, code == 0);
    show(remotePlayerWinnerGameObject, code == 1);
    show(playerDrawGameObject, code == 2);
    show(matchWinLoosePanel, true);
    // Three arguments with an int first select the overload below, which pays out. It is not a
    // recursive call.
    startRoutine(waitForGameFinish(code, coins, cardsCollected));
}

platform::Routine MultiplayerGameplayScript::waitForGameFinish(int isLocalWon, int /*winnerCoins*/,
                                                               int cardsCollected) {
    co_await platform::WaitSeconds{coinsDelay};
    show(localCoinsAnimation, isLocalWon == 0);
    show(remoteCoinsAnimation, isLocalWon == 1);
    show(drawCoinsAnimation, isLocalWon == 2);
    economy::Wallet wallet(engine().events());
    // The prize is doubled in 64 bits: a stake of 1,500,000,000 gives 3,000,000,000, which would
    // not fit an int. After a loss nothing is paid.
    if (isLocalWon == 0) {
        core::playSound([](SoundController& s) { s.PlayCashSound(); });
        PlayerInfo::playerChallengesWon += 1;
        PlayerInfo::playerCardsCollected += cardsCollected;
        // The prize comes from the room's "WinCoins": one past the balance's range is refused
        // (and logged), but the win still counts and is saved.
        if (!wallet.award(economy::coins(2 * std::int64_t{stake()})))
            PlayerInfo::SaveValues();
    } else if (isLocalWon == 2) {
        core::playSound([](SoundController& s) { s.PlayCashSound(); });
        wallet.award(economy::coins(stake()));
    }
    startRoutine(disableRewardComponentAfterAnimation());
}

// The way back and the rematch button open only after the reward has been shown, and the payment
// was made before this routine started.
platform::Routine MultiplayerGameplayScript::disableRewardComponentAfterAnimation() {
    co_await platform::WaitSeconds{rematchDelay};
    show(rewardCoinsGameObject, false);
    show(matchWinLoosePanelBackButton, true);
    if (rematchButton)
        rematchButton->interactable = true;
    setRematchMessage("", false);
    rematchPanelActive = true;
    show(rematchPanel, true);
}

void MultiplayerGameplayScript::shareOnFacebook() {
    shareResult(localPlayerScore, remotePlayerScore, winnerCoins);
}

// ---- restart ----------------------------------------------------------------------------------
void MultiplayerGameplayScript::OnCountdownTimerIsBeenExpired() {
    if (!isGameEnded)
        return; // a rematch started already (its first deal came before our countdown ended)
    platform::debugLog("Game Started");
    auto* client = room();
    bool master = client && client->isMasterClient();
    // The master clears "score" and "rematch" in both players' tables, so the two clients do not
    // write the same reset twice.
    if (master) {
        platform::debugLog("I'm master, loading scene");
        nexo::PropertyList reset{duel::Score(0), duel::Rematch(0)};
        if (localPlayerScript)
            client->setPlayerProperties(localPlayerScript, reset);
        if (m_botDuel) {
            if (auto* bot = MultiplayerBotScript::instance)
                bot->playerScore = bot->botScore = 0;
        } else if (remotePlayerScript) {
            client->setPlayerProperties(remotePlayerScript, reset);
        }
    }
    // Unlike the tables, these counters live in each client, so both sides clear them, master or
    // not. It must happen before UpdatePlayerTexts below.
    localPlayerScore = remotePlayerScore = 0;
    localClaims = remoteClaims = 0;
    rematchPanelActive = isRematchButtonClicked = rematchInProgressLocal = rematchInProgressRemote = false;
    m_acceptanceTaken = false;
    inviteByLocalPlayer = true;
    winnerCoins = 2 * stake();
    setText(rewardCoinsTextGameOver, core::amountText(winnerCoins));
    isGameEnded = false;
    show(controlButtons, true);
    // The game over hid the way out; the restarted match can be left as the first one could.
    show(quitChallengeButtonGameObject, true);
    show(buzzerImage, false);
    totalCards = PlayerInfo::multPlayerTotalRings;
    // The texts follow the scores each frame, but this frame's step may have run already: without
    // this the restart's first frame would show the last match's score.
    UpdatePlayerTexts();
    if (auto* board = MultiplayerGameManager::instance) {
        board->resetCards();
        show(board->CupsOnTheTableVertical, false);
        show(board->CupsOnTheTableHorizontal, false);
    }
    economy::Wallet(engine().events()).stakeInPlay();
    engine().events().publish(DuelStarted{stake(), m_botDuel});
    // The ledger is not reset here, so the numbering runs on: if the last match ended on deal 10,
    // this one opens with 11, which both ledgers take as new.
    if (master)
        writeDeal(true);
    for (auto* bar : gameObject().scene()->root().getComponentsInChildren<PowerUpBar>(true))
        bar->initializePowerUps();
    if (auto* chat = MultiplayerChatMessaging::instance)
        chat->initializeItems();
    show(matchWinLoosePanel, false);
}

} // namespace zarvello
