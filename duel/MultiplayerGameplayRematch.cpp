// The rematch exchange, the ways out of a duel, the opponent leaving and connection loss, for
// MultiplayerGameplayScript.
//
// The opponent's whole table is tested on every notification about it, so its acceptance of our
// request is taken once per request (m_acceptanceTaken): a chat line during the restart countdown
// must not pay a second time. A seat that goes inactive is given the room's player time-to-live to
// come back before the match is won by walkover, so a short outage can be rejoined; a member that
// announced its departure ("scored") or whose seat is dropped for good loses at once.
#include "core/NullSafe.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerGameplayScript.h"
#include "duel/RematchExchange.h"
#include "economy/Wallet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/room/RoomClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace zarvello {

namespace {
using core::isShown;
using core::show;
constexpr const char* notEnoughCoins = duel::notEnoughCoinsMessage;
constexpr const char* matchGoneNote = "This match is over: its room is gone.";
} // namespace

void MultiplayerGameplayScript::setRematchMessage(const std::string& text, bool shown) {
    if (rematchMessageText)
        rematchMessageText->text = text;
    show(rematchMessageGameObject, shown);
}

void MultiplayerGameplayScript::refreshRematchPanel() {
    show(rematchQuitButton, isShown(rematchPanel) && !isShown(matchWinLoosePanelBackButton));
    if (!rematchPanelActive || !isGameEnded)
        return;
    auto setButton = [this](bool on) {
        if (rematchButton)
            rematchButton->interactable = on;
    };
    const duel::RematchPanel panel = duel::panelFor(rematchState(), rematchContext());
    if (panel.unchanged)
        return;
    setButton(panel.buttonOn);
    setRematchMessage(panel.message, panel.messageShown);
    if (panel.backButton)
        show(matchWinLoosePanelBackButton, true);
}

duel::RematchState MultiplayerGameplayScript::rematchState() const {
    return {.buttonClicked = isRematchButtonClicked,
            .localInvites = inviteByLocalPlayer,
            .askedByUs = rematchInProgressLocal,
            .accepted = rematchInProgressRemote,
            .acceptanceTaken = m_acceptanceTaken};
}

duel::RematchContext MultiplayerGameplayScript::rematchContext() const {
    const auto* bot = MultiplayerBotScript::instance;
    return {.gameEnded = isGameEnded,
            .bot = m_botDuel,
            .botDone =
                m_botDuel && bot && bot->totalGamesPlayedByBot >= MultiplayerBotScript::botGamesPlayLimit,
            .members = room() ? room()->memberCount() : 0,
            .canAfford = canAffordStake(),
            .opponent = opponentName()};
}

void MultiplayerGameplayScript::refuse(const std::string& message) {
    if (rematchButton)
        rematchButton->interactable = false;
    setRematchMessage(message);
    startRoutine(rematchPopupTimeOut(inviteByLocalPlayer));
}

void MultiplayerGameplayScript::OnRematchButtonClick() {
    isRematchButtonClicked = true;
    auto* client = room();
    switch (duel::onButton(rematchState(), rematchContext())) {
    case duel::ButtonAction::Nothing:
        return;
    case duel::ButtonAction::OpponentGone:
        if (rematchButton)
            rematchButton->interactable = false;
        setRematchMessage(opponentName() + " has left.");
        show(matchWinLoosePanelBackButton, true);
        startRoutine(rematchPopupTimeOut(inviteByLocalPlayer));
        return;
    case duel::ButtonAction::NotEnoughCoins:
        return refuse(notEnoughCoins);
    case duel::ButtonAction::Accept:
        return acceptRematch();
    case duel::ButtonAction::Ask:
        break;
    }
    client->setPlayerProperties(localPlayerScript, {duel::Rematch(1)});
    if (rematchButton)
        rematchButton->interactable = false;
    rematchInProgressLocal = true;
    setRematchMessage("Waiting for " + opponentName() + " to accept!");
}

bool MultiplayerGameplayScript::canAffordStake() const {
    return economy::Wallet(engine().events()).canAfford(economy::coins(stake()));
}

void MultiplayerGameplayScript::acceptRematch() {
    if (!canAffordStake()) {
        refuse(notEnoughCoins);
        return;
    }
    economy::Wallet(engine().events()).payStake(stake());
    core::playSound([](SoundController& s) { s.PlayCashSound(); });
    if (rematchButton)
        rematchButton->interactable = false;
    setRematchMessage("Play again accepted!");
    auto* client = room();
    if (client && localPlayerScript)
        client->setPlayerProperties(localPlayerScript, {duel::Rematch(1)});
    // In a room with the duel's rules the rules write "ReplayGame" once both asked.
    if (client && client->isMasterClient() && !ruled())
        client->setRoomProperties({duel::ReplayGame(duel::narrowTime(client->serverTime()))});
    rematchInProgressRemote = true;
    show(matchWinLoosePanelBackButton, false);
}

void MultiplayerGameplayScript::handleOpponentRematch(const nexo::Member& member) {
    auto* client = room();
    if (m_botDuel || member.isLocal || !client || client->memberCount() < 2)
        return;
    switch (duel::onOpponentRematch(rematchState(), duel::get(member.properties, duel::Rematch),
                                    canAffordStake())) {
    case duel::OpponentAction::Nothing:
        return;
    case duel::OpponentAction::Invited:
        inviteByLocalPlayer = false;
        return;
    case duel::OpponentAction::TheyAccepted: {
        m_acceptanceTaken = true;
        economy::Wallet(engine().events()).payStake(stake());
        core::playSound([](SoundController& s) { s.PlayCashSound(); });
        if (rematchButton)
            rematchButton->interactable = false;
        setRematchMessage("Play again accepted!");
        if (client->isMasterClient() && !ruled())
            client->setRoomProperties({duel::ReplayGame(duel::narrowTime(client->serverTime()))});
        show(matchWinLoosePanelBackButton, false);
        return;
    }
    }
}

platform::Routine MultiplayerGameplayScript::rematchPopupTimeOut(bool) {
    co_await platform::WaitSeconds{refusalReset};
    show(matchWinLoosePanelBackButton, true);
    isRematchButtonClicked = false;
    rematchInProgressRemote = false;
    rematchInProgressLocal = false;
    m_acceptanceTaken = false;
}

// ---- ways out ---------------------------------------------------------------------------------
void MultiplayerGameplayScript::quitChallengeButton() {
    core::clickSound();
    show(quitChallengePanel, true);
}
void MultiplayerGameplayScript::quitChallengeButtonCancel() {
    core::clickSound();
    show(quitChallengePanel, false);
}
void MultiplayerGameplayScript::endGameButton() {
    show(endGameMenu, true);
}
void MultiplayerGameplayScript::endGameButtonNo() {
    show(endGameMenu, false);
}
void MultiplayerGameplayScript::endGameButtonYes() {
    backToNexoMenuButton();
}

// The back key goes to whatever lies on top and takes the way its buttons offer, never one they do
// not: the leave prompts answer "Stay"; the connection-lost panel asks whether to leave, as its
// "Leave" does; the results go to the lobby as "Lobby" does while that button is there, and during
// an agreed rematch (which hides it) ask whether to leave, as "Quit" in its place does; the chat
// panel closes; in play the quit prompt opens. Nothing happens under the connecting panel, where a
// request is under way and no button is offered.
void MultiplayerGameplayScript::onBackKey() {
    auto* chat = MultiplayerChatMessaging::instance;
    if (isShown(endGameMenu))
        endGameButtonNo();
    else if (isShown(connectingPanel))
        return;
    else if (isShown(disconnectedPanel))
        endGameButton();
    else if (isShown(quitChallengePanel))
        quitChallengeButtonCancel();
    else if (isShown(matchWinLoosePanel)) {
        if (isShown(matchWinLoosePanelBackButton))
            backToNexoMenuButton();
        else if (isShown(rematchQuitButton))
            endGameButton();
    } else if (chat && isShown(chat->chatPanel))
        chat->chatPanelButton();
    else if (isShown(quitChallengeButtonGameObject))
        quitChallengeButton();
}

// A stake paid for an agreed rematch stays spent when the player leaves before it starts.
void MultiplayerGameplayScript::backToNexoMenuButton() {
    core::clickSound();
    economy::Wallet(engine().events()).forfeitStake();
    isGameEnded = true;
    if (auto* client = room(); client && localPlayerScript)
        client->setPlayerProperties(localPlayerScript, {duel::Scored(0)});
    platform::debugLog("Player in room, leaving callback");
    startRoutine(waitForLeaveRoom());
}

platform::Routine MultiplayerGameplayScript::waitForLeaveRoom() {
    show(connectingPanel, true);
    if (auto* client = room())
        client->leaveRoom(true);
    while (room() && room()->inRoom())
        co_await platform::NextFrame{};
    platform::debugLog("room left");
    if (auto* bot = MultiplayerBotScript::instance)
        bot->resetPlayers();
    engine().scenes().load(ProductInfo::MultiplayerLobby);
}

// ---- the opponent leaving ---------------------------------------------------------------------
void MultiplayerGameplayScript::onPlayerLeft(const nexo::Member& member, bool becameInactive) {
    if (member.isLocal)
        return;
    if (!isGameEnded && becameInactive && !m_opponentLeaving) {
        // Perhaps only its connection: it may rejoin within the room's player time-to-live.
        platform::debugLog("Other player disconnected! " + member.toString());
        if (m_returnWait)
            stopRoutine(m_returnWait);
        m_returnWait = startRoutine(waitForOpponentReturn(member.actor));
        return;
    }
    opponentGone(member);
}

platform::Routine MultiplayerGameplayScript::waitForOpponentReturn(std::int32_t actor) {
    const auto* view = roomView();
    double ttl = (view && view->playerTtlMs > 0 ? view->playerTtlMs : duel::playerTtlMs) / 1000.0;
    co_await platform::WaitSeconds{ttl + returnGrace};
    m_returnWait = 0;
    const nexo::Member* member = roomView() ? roomView()->member(actor) : nullptr;
    if (member && member->isActive)
        co_return;
    nexo::Member gone;
    if (member)
        gone = *member;
    else
        gone.actor = actor;
    if (gone.nickname.empty())
        gone.nickname = opponentName();
    opponentGone(gone);
}

void MultiplayerGameplayScript::opponentGone(const nexo::Member& member) {
    if (m_returnWait) {
        stopRoutine(m_returnWait);
        m_returnWait = 0;
    }
    if (!isGameEnded && ruled()) {
        // The rules give the walkover (at once for a member gone for good, when its seat's
        // time-to-live runs out otherwise); the match ends on their word.
        platform::debugLog("Other player disconnected! " + member.toString() + "; the room's rules decide");
    } else if (!isGameEnded) {
        platform::debugLog("Other player disconnected! " + member.toString());
        isGameEnded = true;
        platform::debugLog("Other Player Left The Game, You have won");
        localPlayerScore = localScore();
        remotePlayerScore = remoteScore();
        GameOverFunction(true, false, 2 * stake(), localScore());
    }
    if (rematchInProgressRemote || rematchInProgressLocal) {
        if (rematchButton)
            rematchButton->interactable = false;
        setRematchMessage(member.nickname + " has left.");
        show(matchWinLoosePanelBackButton, true);
        // Only a stake that was paid comes back: a request the opponent never answered cost nothing.
        economy::Wallet(engine().events()).refund();
        rematchInProgressLocal = rematchInProgressRemote = false;
        // An agreed rematch may be counting down already: with the opponent gone it is off. Left
        // running, it would start a match alone, which the leaver's seat running out then hands
        // over by walkover with a prize nobody staked.
        stopRestartCountdown();
    }
}

void MultiplayerGameplayScript::stopRestartCountdown() {
    MultiplayerCountdownTimer::isTimerRunning = false;
    for (auto* timer : gameObject().scene()->root().getComponentsInChildren<MultiplayerCountdownTimer>(true))
        if (timer->Text)
            timer->Text->text.clear();
}

void MultiplayerGameplayScript::onPlayerEntered(const nexo::Member& member) {
    platform::debugLog("Other player arrived");
    if (!member.isLocal)
        remotePlayerScript = member.actor;
    if (room() && room()->memberCount() == 2)
        RefreshUIViews();
}

// ---- connection -------------------------------------------------------------------------------
void MultiplayerGameplayScript::onLeftRoom() {
    platform::debugLog("OnLeftRoom()");
    RefreshUIViews();
}

void MultiplayerGameplayScript::onDisconnected(const std::string& cause) {
    platform::debugLog("duel: connection lost (" + cause + ")");
    // Also the end of a reconnection that found no service: the panel offers the ways again.
    show(connectingPanel, false);
    show(disconnectedPanel, true);
}

// The service answered the rejoin, but our seat is gone: the room outlived its time-to-live or the
// service was restarted without it. The match cannot go on; the panel says so and offers only
// leaving, so the player is never left under "Connecting..." with no way out.
void MultiplayerGameplayScript::onJoinRoomFailed(nexo::ErrorCode code, const std::string& message) {
    platform::debugLog("duel: the room could not be rejoined (" + std::string(nexo::errorCodeName(code)) +
                       "): " + message);
    isGameEnded = true;
    show(connectingPanel, false);
    if (disconnectedNote)
        disconnectedNote->text = matchGoneNote;
    show(rejoinButton, false);
    show(disconnectedPanel, true);
}

void MultiplayerGameplayScript::OnClickConnect() {
    if (auto* client = room())
        client->connect();
}

void MultiplayerGameplayScript::OnClickReConnectAndRejoin() {
    if (auto* client = room()) {
        if (auto sent = client->reconnectAndRejoin(); !sent.ok())
            platform::debugLog("duel: no rejoin: " + sent.message());
    }
    show(disconnectedPanel, false);
    show(connectingPanel, true);
}

void MultiplayerGameplayScript::onJoinedRoom() {
    RefreshUIViews();
    auto* client = room();
    if (client && client->memberCount() == 2) {
        adoptRoom();
        RefreshUIViews();
    } else {
        platform::debugLog("Waiting for another player");
    }
    show(connectingPanel, false);
}

// A return into the room after a lost connection: the scores, the card on show and the cards left
// are taken from the room as it stands, so the match goes on where it was.
void MultiplayerGameplayScript::adoptRoom() {
    const auto* view = roomView();
    if (!view)
        return;
    // Our claim may have reached the room before the connection went: then the card is ours, and
    // it is for us to score it and deal the next one.
    const auto* claimedAt = duel::get(view->properties, duel::ClaimedCard);
    const auto* claimedBy = duel::get(view->properties, duel::ClaimedBy);
    std::int32_t claimed = claimedAt ? *claimedAt : 0;
    bool ownClaimLanded = m_claimPending && claimedBy && *claimedBy == localPlayerScript &&
                          claimed == m_shownCardNo && m_ledger.settledCard() < claimed;
    const auto* cardAt = duel::get(view->properties, duel::CardId);
    int cardId = cardAt ? *cardAt : -1;
    m_ledger.adopt(view->properties);
    for (const auto& member : view->members) {
        if (member.isLocal) {
            localPlayerScript = member.actor;
            localClaims = std::max(0, duel::getScore(member.properties));
        } else {
            remotePlayerScript = member.actor;
            remoteClaims = std::max(0, duel::getScore(member.properties));
        }
    }
    int total = PlayerInfo::multPlayerTotalRings;
    localClaims = std::min(localClaims, total);
    remoteClaims = std::min(remoteClaims, total - localClaims);
    updatePlayerStatus();
    bool open = m_ledger.cardOpen();
    // Dealt so far: the cards each side won, the card on show, and our claimed card not scored yet.
    totalCards = std::max(0, total - localClaims - remoteClaims - (open || ownClaimLanded ? 1 : 0));
    m_claimPending = false;
    if (ownClaimLanded) {
        onClaimWon({claimed, localPlayerScript});
    } else if (open && m_ledger.currentCard() != m_shownCardNo) {
        if (cardId >= 0 && cardId < duel::cardCount) {
            m_shownCardNo = m_ledger.currentCard();
            initializeCard(cardId);
        }
    } else if (open) {
        reopenCard();
    }
}

void MultiplayerGameplayScript::onError(nexo::ErrorCode code, const std::string& message) {
    if (code == nexo::ErrorCode::RuleRefused && m_claimPending && ruled()) {
        // The rules refused the claim (too soon, or the card went to the other first): the card
        // stays the player's to claim while it is open.
        platform::debugLog("duel: the room's rules refused the claim: " + message);
        m_claimPending = false;
        if (m_ledger.cardOpen() && m_shownCardNo == m_ledger.currentCard())
            reopenCard();
        return;
    }
    // A refused claim is the loser's side of a race; the winner's claim shows through the room,
    // and the room sends it before the refusal, so the ledger has closed the card by now.
    if (code == nexo::ErrorCode::ConditionFailed && m_claimPending && m_ledger.cardOpen() &&
        m_shownCardNo == m_ledger.currentCard()) {
        // No claim won the card, yet the table does not show it open: a peer wrote "ClaimedCard"
        // out of turn, which the ledger ignored. The claim goes again without the condition; the
        // ledger still gives the card to the first claim in the room's order.
        platform::debugLog(
            "duel: the room's table disagrees with the claims seen; claiming without the condition");
        auto* client = room();
        if (client && client->setRoomProperties(duel::claimWrite(m_shownCardNo, localPlayerScript)))
            return;
    }
    if (code == nexo::ErrorCode::ConditionFailed)
        platform::debugLog("duel: the claim came second; the room kept the first one");
    else
        platform::debugLog("duel: the room refused a write (" + std::string(nexo::errorCodeName(code)) +
                           "): " + message);
    m_claimPending = false;
}

} // namespace zarvello
