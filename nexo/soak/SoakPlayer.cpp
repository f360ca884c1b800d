/*
 * Plays duels as simulated clients and judges what the service sends back. Pair::tick starts two
 * idle players on one fee; Player::tick then moves each through its phases and acts when timers
 * fall due, while the client's callbacks record answers and notifications and move the phases too.
 * Both share the phase, timers and counters without a lock, so they must not run at the same time,
 * and callbacks take the time from the last tick. Unconditional writes carry counters that the
 * ledger checks on their return; claims are conditional and matched to a queue. Findings go to the
 * shared Tally.
 */
#include "nexo/soak/SoakPlayer.h"

#include <algorithm>
#include <array>

// Index: keys | tally | Player: life | Player: the room's notifications | Player: writes | Pair.

namespace nexo::soak {

namespace {

// ---- keys -------------------------------------------------------------------------------------
// The duel's keys (duel/DuelProperties.h, duel/DuelClaim.h) and the soak's own counters: "n<actor>"
// in the room table and "n" in a player's table count the writer's unconditional writes, "c<actor>"
// numbers its claims; "done" and "won" close a member's match.
const std::string winCoins = "WinCoins";
const std::string startTime = "StartTime";
const std::string cardId = "CardId";
const std::string cardNo = "CardNo";
const std::string claimedCard = "ClaimedCard";
const std::string claimedBy = "ClaimedBy";
const std::string scoreKey = "score";
const std::string chatMessage = "chatMessage";
const std::string chatId = "chatId";
const std::string counterKey = "n";
const std::string doneKey = "done";
const std::string wonKey = "won";
const std::string playScene = "MultiPlayerGamePlay";
constexpr int cardCount = 20;
constexpr std::array<int, 6> fees{100, 250, 500, 1000, 2500, 5000};
constexpr std::size_t faultsKept = 40;

// Built by insertion: g++ 12 warns falsely (-Wrestrict) about a literal + std::to_string.
std::string actorKey(char prefix, std::int32_t actor) {
    std::string key = std::to_string(actor);
    key.insert(key.begin(), prefix);
    return key;
}
std::string roomCounterKey(std::int32_t actor) {
    return actorKey('n', actor);
}
std::string claimKey(std::int32_t actor) {
    return actorKey('c', actor);
}

// The actor of a key "<prefix><digits>", or 0.
std::int32_t actorOf(const std::string& key, char prefix) {
    if (key.size() < 2 || key[0] != prefix)
        return 0;
    std::int32_t actor = 0;
    for (std::size_t i = 1; i < key.size(); ++i) {
        // The bound is tested before the multiplication, so the number stays at or below 10000009
        // and cannot overflow. "n12" gives 12, while "nick" fails at 'i' and gives 0.
        if (key[i] < '0' || key[i] > '9' || actor > 1000000)
            return 0;
        actor = actor * 10 + (key[i] - '0');
    }
    return actor;
}

const std::int32_t* intIn(const PropertyList& changed, const std::string& key) {
    // Null means either that the key did not change or that its value is not a 32-bit integer;
    // callers treat both alike.
    const Value* v = changedValue(changed, key);
    return v ? std::get_if<std::int32_t>(v) : nullptr;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

Clock::duration millis(int m) {
    return std::chrono::milliseconds(m);
}

} // namespace

// ---- tally ------------------------------------------------------------------------------------
std::uint64_t Tally::faults() const {
    // Join misses, refused claims and the refusals counted by toldWhy are left out, as a sound run
    // has them too. The counters are read one after another, so the sum is exact only once the
    // players have stopped.
    return stranded + unanswered + lost + outOfOrder + dealFaults + claimFaults + doneMissing +
           unexpectedCloses + rejoinsRefused + errors;
}

// The count goes up even when the list of texts is full, and one text may stand for several
// faults, such as a gap of three writes.
void Tally::fault(std::atomic<std::uint64_t>& counter, const std::string& what, std::uint64_t count) {
    counter += count;
    std::lock_guard lock(mutex);
    if (firstFaults.size() < faultsKept)
        firstFaults.push_back(what);
}

void Tally::toldWhy(ErrorCode code) {
    ++told;
    std::lock_guard lock(mutex);
    ++toldByCode[std::string(errorCodeName(code))];
}

void Tally::joinTimes(double ask, double toFull) {
    // A negative time means "not measured"; callers pass -1 for the half they do not have.
    std::lock_guard lock(mutex);
    if (ask >= 0)
        askMs.push_back(static_cast<float>(ask));
    if (toFull >= 0)
        toFullMs.push_back(static_cast<float>(toFull));
}

// ---- Player: life -----------------------------------------------------------------------------
Player::Player(int index, const std::vector<std::string>& urls, TransportPool& pool,
               const DuelSettings& settings, Tally& tally, Clock::time_point firstConnect)
    : m_index(index), m_urls(urls), m_s(settings), m_tally(tally), m_client(ClientSettings{}, pool),
      m_random(static_cast<std::uint32_t>(index) * 2654435761u + 12345u) {
    m_client.setNickname("soak" + std::to_string(index));
    m_client.setAppVersion("soak");
    m_client.setAutomaticallySyncScene(false);
    m_client.addListener(this);
    // One timer serves several phases: when to connect in Offline, to ask in Master, to deal first
    // in Countdown and to rejoin in Away. Whoever enters one of these phases must set it for that
    // use.
    m_at = firstConnect;
}

Player::~Player() {
    m_client.removeListener(this);
}

int Player::uniform(int lo, int hi) {
    // Both ends are included. The first test also keeps an inverted range from the standard
    // distribution, for which it would be undefined behaviour.
    return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(m_random);
}

const char* Player::phaseName() const {
    // Indexed by the phase's numeric value, so the order here must follow the enum's.
    static constexpr const char* names[] = {"offline",   "connecting",    "master", "joining", "waiting",
                                            "countdown", "playing",       "ending", "leaving", "away",
                                            "rejoining", "disconnecting", "closed"};
    return names[static_cast<int>(m_phase)];
}

std::string Player::where() const {
    return "player " + std::to_string(m_index) + (m_room.empty() ? "" : " in " + m_room) + " (" +
           phaseName() + ")";
}

// Every phase change must come through here: it restarts the clock that the time limits measure
// from and lets overdue report again.
void Player::enter(Phase phase) {
    m_phase = phase;
    m_since = m_now;
    m_overdue = false;
}

bool Player::settled() const {
    return m_phase == Phase::Offline || m_phase == Phase::Closed ||
           (m_phase == Phase::Master && !m_inEpisode);
}

void Player::overdue(const char* what) {
    // Reports once per stay in a phase and changes nothing else, so a late answer is still handled
    // normally.
    if (m_overdue || m_now - m_since < millis(m_s.boundMs))
        return;
    m_overdue = true;
    m_tally.fault(m_tally.unanswered,
                  where() + ": " + what + " unanswered after " + std::to_string(m_s.boundMs) + " ms");
}

void Player::tick(Clock::time_point now, bool stopping) {
    m_now = now;
    switch (m_phase) {
    case Phase::Offline:
        if (!stopping && now >= m_at) {
            ClientSettings settings;
            settings.url = m_urls[static_cast<std::size_t>(uniform(0, static_cast<int>(m_urls.size()) - 1))];
            m_client.setSettings(settings);
            // When the client refuses, phase and timer stay as they are, so the next tick tries
            // again with a newly drawn URL.
            if (m_client.connect()) {
                ++m_tally.connects;
                enter(Phase::Connecting);
            }
        }
        break;
    case Phase::Connecting:
        overdue("connect");
        break;
    case Phase::Master:
        if (m_inEpisode && now >= m_at)
            ask();
        break;
    case Phase::Joining:
        overdue("join");
        break;
    case Phase::Waiting:
        if (now - m_since >= millis(m_s.boundMs)) {
            // The game gives up on a human opponent here and closes the room for its bot.
            m_tally.fault(m_tally.stranded, where() + ": alone for " + std::to_string(m_s.boundMs) + " ms");
            m_client.setRoomOpen(false);
            m_client.setRoomVisible(false);
            m_client.leaveRoom(false);
            enter(Phase::Leaving);
        }
        break;
    case Phase::Countdown:
        // Only the master opens the match, and only while no deal has been seen. The other player
        // stays in Countdown until onDeal moves it on.
        if (m_client.isMasterClient() && m_lastDeal == 0 && now >= m_at) {
            m_client.setRoomOpen(false);
            m_client.setRoomVisible(false);
            m_client.loadScene(playScene);
            deal(true);
            // Playing from here: its deal's notification is still on its way.
            enter(Phase::Playing);
            m_progressAt = now;
        } else if (now - m_since >= millis(m_s.countdownMs + m_s.boundMs)) {
            m_tally.fault(m_tally.unanswered, where() + ": no first deal");
            matchOver();
        }
        break;
    case Phase::Playing:
        // The limit includes the longest waits the players make on purpose. With a bound of 5000
        // ms, claims up to 3000 ms and a pause of 1000 ms, a match counts as stalled after 9000 ms
        // without a deal or claim.
        if (now - m_progressAt >= millis(m_s.boundMs + m_s.claimMaxMs + m_s.dealPauseMs)) {
            m_tally.fault(m_tally.unanswered,
                          where() + ": no deal nor claim since card " + std::to_string(m_lastDeal));
            matchOver();
            break;
        }
        // A default time_point means that no claim is planned; m_dealAt follows the same rule.
        if (m_claimAt != Clock::time_point{} && now >= m_claimAt)
            claim();
        if (m_dealAt != Clock::time_point{} && now >= m_dealAt)
            deal(false);
        if (now >= m_chatAt)
            chat();
        if (m_dropPlanned && now >= m_dropAt && m_claimsInFlight.empty()) {
            // Only at a quiet moment: an outcome sent to a connection already gone would be lost
            // on purpose, which is not what the soak looks for.
            m_dropPlanned = false;
            ++m_tally.drops;
            m_at = now + millis(m_s.dropForMs);
            disconnectOnPurpose(Phase::Away);
        }
        break;
    case Phase::Ending:
        // Leaving early would turn echoes and outcomes still on their way into false losses. The
        // player therefore waits for the partner's end, its own outcomes and its own echoes, and
        // at the time limit reports each one that is absent.
        if ((m_peerDone && m_claimsInFlight.empty() && ownEchoesIn()) ||
            now - m_since >= millis(m_s.boundMs)) {
            if (!m_peerDone)
                m_tally.fault(m_tally.doneMissing, where() + ": the partner's end of match never came");
            if (!m_claimsInFlight.empty())
                m_tally.fault(m_tally.claimFaults,
                              where() + ": " + std::to_string(m_claimsInFlight.size()) +
                                  " claims got no outcome",
                              m_claimsInFlight.size());
            if (!ownEchoesIn())
                m_tally.fault(m_tally.lost, where() + ": own writes not all echoed");
            leave();
        }
        break;
    case Phase::Leaving:
        overdue("leave");
        break;
    case Phase::Away:
        // The pause alone is not enough: the client must also have finished closing before it can
        // rejoin.
        if (now >= m_at && m_client.state() == ClientState::Disconnected) {
            if (auto sent = m_client.reconnectAndRejoin(); sent.ok())
                enter(Phase::Rejoining);
            else
                m_tally.fault(m_tally.rejoinsRefused, where() + ": no rejoin: " + sent.message());
        }
        break;
    case Phase::Rejoining:
        overdue("rejoin");
        break;
    case Phase::Disconnecting:
        overdue("disconnect");
        break;
    case Phase::Closed:
        break;
    }
}

void Player::startEpisode(int fee, Clock::time_point at) {
    m_inEpisode = true;
    m_fee = fee;
    // Time to a full room counts from the planned start, so it includes refused asks and the waits
    // between them.
    m_episodeStart = at;
    m_at = at;
    ++m_tally.episodes;
}

void Player::ask() {
    // The filter names the same property that onJoinRandomFailed gives a new room, so players meet
    // only on an equal fee.
    if (auto sent = m_client.joinRandom({{winCoins, m_fee}}, 2); !sent.ok()) {
        m_tally.fault(m_tally.errors, where() + ": the client refused a join random: " + sent.message());
        m_inEpisode = false;
        return;
    }
    ++m_tally.asks;
    m_askedAt = m_now;
    enter(Phase::Joining);
}

// The episode stays on, so the Master phase asks again once the timer is due. The random wait
// keeps players refused together from all returning at once.
void Player::askAgainLater(ErrorCode code) {
    m_tally.toldWhy(code);
    m_tally.joinTimes(ms(m_now - m_askedAt), -1);
    m_at = m_now + millis(uniform(500, 1500));
    enter(Phase::Master);
}

void Player::finish() {
    if (m_phase == Phase::Closed)
        return;
    m_inEpisode = false;
    if (m_client.state() == ClientState::Disconnected) {
        enter(Phase::Closed);
        return;
    }
    disconnectOnPurpose(Phase::Closed);
}

void Player::disconnectOnPurpose(Phase then) {
    // This flag is what lets onDisconnected tell a wanted close from a lost connection. A drop
    // goes straight to Away, where tick watches the client's state itself; other closes wait in
    // Disconnecting until the callback moves them to m_afterClose.
    m_expectClose = true;
    m_afterClose = then;
    m_client.disconnect();
    enter(then == Phase::Away ? Phase::Away : Phase::Disconnecting);
}

void Player::onConnectedToMaster() {
    enter(Phase::Master);
}

void Player::onDisconnected(const std::string& cause) {
    if (m_expectClose) {
        m_expectClose = false;
        if (m_phase == Phase::Disconnecting)
            enter(m_afterClose);
        if (m_phase == Phase::Offline)
            m_at = m_now + millis(uniform(m_s.offlineMinMs, m_s.offlineMaxMs));
        return;
    }
    // The fault is recorded first because its text names the room and phase that the next lines
    // reset.
    m_tally.fault(m_tally.unexpectedCloses, where() + ": connection lost: " + cause);
    m_inEpisode = false;
    m_room.clear();
    m_at = m_now + millis(1000);
    enter(Phase::Offline);
}

void Player::onJoinRandomFailed(ErrorCode code, const std::string&) {
    // No match is the normal answer for the first of a pair, which then opens the room itself. The
    // phase stays Joining, so onJoinedRoom accepts the created room as it would a found one.
    if (code != ErrorCode::NoMatch)
        return askAgainLater(code);
    ++m_tally.noMatch;
    RoomOptions options;
    options.maxPlayers = 2;
    options.properties = {{winCoins, m_fee}};
    options.lobbyProperties = {winCoins};
    options.playerTtlMs = m_s.playerTtlMs;
    options.emptyRoomTtlMs = m_s.emptyRoomTtlMs;
    if (auto sent = m_client.createRoom(options); !sent.ok()) {
        m_tally.fault(m_tally.errors, where() + ": the client refused a create: " + sent.message());
        m_inEpisode = false;
        enter(Phase::Master);
    }
}

void Player::onCreateRoomFailed(ErrorCode code, const std::string&) {
    askAgainLater(code);
}

void Player::onJoinRoomFailed(ErrorCode code, const std::string& message) {
    // Only rejoins report here: the seat was lost while away.
    m_tally.fault(m_tally.rejoinsRefused,
                  where() + ": rejoin refused: " + std::string(errorCodeName(code)) + " " + message);
    m_room.clear();
    m_inEpisode = false;
    enter(Phase::Master);
}

void Player::onJoinedRoom() {
    if (m_phase == Phase::Rejoining) {
        ++m_tally.rejoins;
        // With a replay the client hands back its old copy and the missed events follow as
        // notifications; with a bare snapshot, whatever the partner wrote meanwhile is gone.
        if (const RoomView* room = m_client.currentRoom()) {
            // If the ledger stands at 7 and the snapshot at 10, three writes count as lost and the
            // ledger moves to 10, so that a following 11 is in order.
            if (const Member* peer = room->member(m_peer))
                if (const auto* n = findInt(peer->properties, counterKey))
                    m_ledger.catchUp({m_peer, false}, *n);
            if (const auto* n = findInt(room->properties, roomCounterKey(m_peer)))
                m_ledger.catchUp({m_peer, true}, *n);
        }
        m_progressAt = m_now;
        // Notifications can end the match while the phase is still Rejoining, and matchOver
        // changes the phase only from Playing or Countdown. This line makes up for that.
        enter(m_matchOver ? Phase::Ending : Phase::Playing);
        return;
    }
    if (m_phase != Phase::Joining) {
        m_tally.fault(m_tally.errors, where() + ": joined a room it did not ask for");
        return;
    }
    m_tally.joinTimes(ms(m_now - m_askedAt), -1);
    enterRoom();
}

void Player::enterRoom() {
    const RoomView* room = m_client.currentRoom();
    m_room = room->name;
    m_me = room->localActor;
    m_peer = 0;
    // Counters are per room, so everything from the previous one must go before the baselines are
    // taken and before the first write below, which carries counter 1.
    m_ledger.clear();
    m_roomCount = m_playerCount = m_claimId = 0;
    m_claimsInFlight.clear();
    m_lastClaimSeen.clear();
    m_score = m_claimsWon = m_peerClaimsSeen = 0;
    m_peerDone = m_matchOver = m_dropPlanned = false;
    m_claimAt = m_dealAt = Clock::time_point{};
    const auto* no = findInt(room->properties, cardNo);
    const auto* claimed = findInt(room->properties, claimedCard);
    m_lastDeal = no ? *no : 0;
    m_settledCard = claimed ? *claimed : 0;
    for (const Member& m : room->members) {
        const auto* n = findInt(m.properties, counterKey);
        m_ledger.baseline({m.actor, false}, n ? *n : 0);
        const auto* r = findInt(room->properties, roomCounterKey(m.actor));
        m_ledger.baseline({m.actor, true}, r ? *r : 0);
        if (m.actor != m_me)
            m_peer = m.actor;
    }
    enter(Phase::Waiting);
    // The player's card, as the lobby publishes it.
    writePlayer({{"nick", "soak" + std::to_string(m_index)}, {"level", 1 + m_index % 40}, {"flag", "fr"}});
    // The second player to arrive finds the room full here; the first learns of it in
    // onPlayerEntered. Each therefore starts its countdown once.
    if (room->members.size() >= 2)
        roomFull();
}

void Player::onPlayerEntered(const Member& member) {
    if (member.actor == m_me)
        return;
    if (m_phase != Phase::Waiting) {
        // The partner coming back after a drop: its counters go on where they were.
        return;
    }
    m_peer = member.actor;
    const auto* n = findInt(member.properties, counterKey);
    m_ledger.baseline({member.actor, false}, n ? *n : 0);
    // A new actor has not written to the room table yet, but its own table may already hold a
    // counter from its first write.
    m_ledger.baseline({member.actor, true}, 0);
    roomFull();
}

void Player::roomFull() {
    ++m_tally.fullRooms;
    m_tally.joinTimes(-1, ms(m_now - m_episodeStart));
    enter(Phase::Countdown);
    m_at = m_now + millis(m_s.countdownMs);
    // Chat gaps run from half the mean to one and a half times it: a mean of 4000 ms gives 2000 to
    // 6000 ms.
    m_chatAt = m_now + millis(uniform(m_s.chatMeanMs / 2, m_s.chatMeanMs * 3 / 2));
    if (m_client.isMasterClient())
        writeRoom({{startTime, static_cast<float>(m_client.serverTime())}});
    else if (percent(m_s.dropPercent)) {
        m_dropPlanned = true;
        // The drop falls 1 to 4 seconds after the countdown's end, so it lands in play. The
        // master, which has to open the match, never plans one here.
        m_dropAt = m_at + millis(uniform(1000, 4000));
    }
}

void Player::onLeftRoom() {
    if (m_phase != Phase::Leaving)
        return;
    afterLeaving();
}

void Player::afterLeaving() {
    m_room.clear();
    m_inEpisode = false;
    if (percent(m_s.reconnectPercent))
        disconnectOnPurpose(Phase::Offline);
    else
        enter(Phase::Master);
}

void Player::leave() {
    // Draws 0 to 14 close the connection, 15 to 74 leave as inactive and 75 to 99 leave for good:
    // 15, 60 and 25 percent.
    const int style = uniform(0, 99);
    if (style < 15) {
        // Gone without a word: the service counts it as a leave that keeps the seat for a while.
        ++m_tally.closedWithoutLeave;
        m_room.clear();
        m_inEpisode = false;
        disconnectOnPurpose(Phase::Offline);
        return;
    }
    const bool inactive = style < 75;
    ++(inactive ? m_tally.leftInactive : m_tally.leftGone);
    if (auto sent = m_client.leaveRoom(inactive); !sent.ok()) {
        m_tally.fault(m_tally.errors, where() + ": the client refused the leave: " + sent.message());
        afterLeaving();
        return;
    }
    enter(Phase::Leaving);
}

// ---- Player: the room's notifications ---------------------------------------------------------
void Player::observe(WriteLedger::Stream stream, const Value& counter) {
    const auto* n = std::get_if<std::int32_t>(&counter);
    if (!n)
        return;
    ++m_tally.counted;
    // The difference around observe is what this one notification revealed. After 4, a counter of
    // 7 means that 5 and 6 are missing, so the fault counts two.
    const auto lostBefore = m_ledger.lost();
    const auto seen = m_ledger.observe(stream, *n);
    const std::string whose =
        "actor " + std::to_string(stream.writer) + (stream.roomTable ? "'s room writes" : "'s player writes");
    if (seen == WriteLedger::Seen::Gap)
        m_tally.fault(m_tally.lost,
                      where() + ": " + std::to_string(m_ledger.lost() - lostBefore) + " of " + whose +
                          " missing before " + std::to_string(*n),
                      m_ledger.lost() - lostBefore);
    else if (seen == WriteLedger::Seen::OutOfOrder)
        m_tally.fault(m_tally.outOfOrder, where() + ": " + whose + " " + std::to_string(*n) + " came after " +
                                              std::to_string(m_ledger.last(stream)));
}

void Player::onRoomPropertiesChanged(const PropertyList& changed) {
    // The player's own writes are checked here as well; ownEchoesIn relies on that to know when
    // they have all come back.
    for (const auto& [key, value] : changed)
        if (const auto actor = actorOf(key, 'n'))
            observe({actor, true}, value);
    const auto* no = intIn(changed, cardNo);
    const auto* by = intIn(changed, claimedBy);
    const auto* card = intIn(changed, claimedCard);
    // Deals and claims are told apart by their keys. The opening deal also carries ClaimedCard, so
    // that key alone does not make a claim.
    if (no && intIn(changed, cardId))
        onDeal(*no, changed);
    else if (by && card) {
        const auto* id = intIn(changed, claimKey(*by));
        // A claim without its number is passed on as 0, which onClaim reports, since real numbers
        // start at 1.
        onClaim(*by, *card, id ? *id : 0);
    }
}

void Player::onDeal(std::int32_t no, const PropertyList& changed) {
    const auto* opener = intIn(changed, claimedCard);
    // Deals rise by one, and each needs the card before it won: deal 4 is right only after deal 3
    // with card 3 settled. The opening deal is exempt from the second test because it sets the
    // settled card itself.
    if (no != m_lastDeal + 1)
        m_tally.fault(m_tally.dealFaults,
                      where() + ": deal " + std::to_string(no) + " after deal " + std::to_string(m_lastDeal));
    else if (!opener && m_settledCard != m_lastDeal)
        m_tally.fault(m_tally.dealFaults, where() + ": deal " + std::to_string(no) + " while card " +
                                              std::to_string(m_lastDeal) + " was not won");
    // The number is taken over even after a fault, so one missed deal does not make every later
    // one look wrong.
    m_lastDeal = no;
    m_progressAt = m_now;
    if (opener)
        m_settledCard = *opener;
    if (m_phase == Phase::Countdown)
        enter(Phase::Playing);
    if (m_matchOver)
        return;
    const int delay =
        percent(m_s.quickClaimPercent) ? m_s.quickClaimMs : uniform(m_s.claimMinMs, m_s.claimMaxMs);
    m_claimAt = m_now + millis(delay);
}

void Player::onClaim(std::int32_t by, std::int32_t card, std::int32_t id) {
    // A claim stands only while its card is on show and the one before it is won: the condition
    // it was sent with. One that stands otherwise means the service let the condition slip.
    if (card != m_lastDeal || m_settledCard != card - 1)
        m_tally.fault(m_tally.claimFaults, where() + ": claim of card " + std::to_string(card) + " by " +
                                               std::to_string(by) + " stood while card " +
                                               std::to_string(m_lastDeal) + " was on show, " +
                                               std::to_string(m_settledCard) + " won");
    // An actor not seen before starts at 0. Numbers may skip, because a refused claim uses one up
    // without being announced, so only a repeat or a step back is a fault.
    std::int32_t& last = m_lastClaimSeen[by];
    if (id <= last)
        m_tally.fault(m_tally.outOfOrder, where() + ": claim " + std::to_string(id) + " of actor " +
                                              std::to_string(by) + " after its claim " +
                                              std::to_string(last));
    last = std::max(last, id);
    m_settledCard = std::max(m_settledCard, card);
    // The card is gone, so a claim still planned for it is dropped; the next deal plans a new one.
    m_claimAt = Clock::time_point{};
    m_progressAt = m_now;
    if (by != m_me) {
        ++m_peerClaimsSeen;
        return;
    }
    // Outcomes come back in the order of the claims.
    if (m_claimsInFlight.empty() || m_claimsInFlight.front() != id) {
        m_tally.fault(m_tally.claimFaults, where() + ": claim " + std::to_string(id) + " stood out of turn");
        m_claimsInFlight.erase(std::remove(m_claimsInFlight.begin(), m_claimsInFlight.end(), id),
                               m_claimsInFlight.end());
    } else {
        m_claimsInFlight.pop_front();
    }
    ++m_claimsWon;
    ++m_tally.claimsWon;
    ++m_score;
    writePlayer({{scoreKey, m_score}});
    // The score goes out before the end of the match, so the partner sees them in that order.
    // Short of the target, the winner of a card is the one who deals the next.
    if (m_score >= m_s.cardsToWin)
        matchOver();
    else
        m_dealAt = m_now + millis(m_s.dealPauseMs);
}

void Player::onPlayerPropertiesChanged(const Member& member, const PropertyList& changed) {
    if (const Value* n = changedValue(changed, counterKey))
        observe({member.actor, false}, *n);
    // The player's own echo needs only the counter check above; the score and end of match below
    // concern the partner.
    if (member.actor != m_peer)
        return;
    if (const auto* score = intIn(changed, scoreKey); score && *score >= m_s.cardsToWin)
        matchOver();
    if (intIn(changed, doneKey)) {
        m_peerDone = true;
        const auto* won = intIn(changed, wonKey);
        // The partner's claims reach this member before its final tally, so both numbers must
        // agree: 5 won with 4 seen means that a claim's notification was lost.
        if (!won || *won != m_peerClaimsSeen)
            m_tally.fault(m_tally.lost, where() + ": the partner won " + std::to_string(won ? *won : -1) +
                                            " cards, " + std::to_string(m_peerClaimsSeen) + " claims seen");
    }
}

void Player::onError(ErrorCode code, const std::string& message) {
    // A refused condition is normal when the partner claimed first. The error does not say which
    // claim it answers, so it is taken to be the oldest in flight.
    if (code == ErrorCode::ConditionFailed) {
        if (m_claimsInFlight.empty())
            m_tally.fault(m_tally.claimFaults, where() + ": a refusal with no claim under way");
        else
            m_claimsInFlight.pop_front();
        ++m_tally.claimsRefused;
        return;
    }
    m_tally.fault(m_tally.errors, where() + ": error " + std::string(errorCodeName(code)) + ": " + message);
}

bool Player::ownEchoesIn() const {
    // Equality is enough because the ledger holds the last counter echoed and the member fields
    // the last one sent.
    return m_ledger.last({m_me, false}) == m_playerCount && m_ledger.last({m_me, true}) == m_roomCount;
}

// ---- Player: writes ---------------------------------------------------------------------------
void Player::writeRoom(PropertyList props) {
    // The counter travels in the same write as the data it counts. If the client refuses, it is
    // taken back: 7 becomes 6 and the next write sends 7 again, where skipping it would look like
    // a loss.
    props.emplace_back(roomCounterKey(m_me), ++m_roomCount);
    if (auto sent = m_client.setRoomProperties(props); !sent.ok()) {
        --m_roomCount;
        m_tally.fault(m_tally.errors, where() + ": the client refused a room write: " + sent.message());
    }
}

void Player::writePlayer(PropertyList props) {
    props.emplace_back(counterKey, ++m_playerCount);
    if (auto sent = m_client.setPlayerProperties(m_me, props); !sent.ok()) {
        --m_playerCount;
        m_tally.fault(m_tally.errors, where() + ": the client refused a player write: " + sent.message());
    }
}

void Player::deal(bool opensMatch) {
    m_dealAt = Clock::time_point{};
    // m_lastDeal moves only when the deal's notification arrives, not here. The first deal sends
    // card number 1 with ClaimedCard 0, which gives the first claim the earlier value its
    // condition asks for.
    const std::int32_t next = m_lastDeal + 1;
    PropertyList props{{cardId, uniform(0, cardCount - 1)}, {cardNo, next}};
    if (opensMatch)
        props.emplace_back(claimedCard, next - 1);
    writeRoom(std::move(props));
}

void Player::claim() {
    m_claimAt = Clock::time_point{};
    // Checked again at the due time, since the card may have been won or the match ended since the
    // claim was planned.
    if (m_lastDeal <= m_settledCard || m_matchOver)
        return;
    const std::int32_t id = ++m_claimId;
    const PropertyList props{{claimedCard, m_lastDeal}, {claimedBy, m_me}, {claimKey(m_me), id}};
    // For card 3 the room must still show card 3 with card 2 as the last one won. The first claim
    // to arrive sets ClaimedCard to 3, so a second one fails. Claims go around writeRoom because a
    // refused write would leave a gap in the "n" counter.
    const PropertyList expected{{cardNo, m_lastDeal}, {claimedCard, m_lastDeal - 1}};
    if (auto sent = m_client.setRoomProperties(props, expected); !sent.ok()) {
        m_tally.fault(m_tally.errors, where() + ": the client refused a claim: " + sent.message());
        return;
    }
    m_claimsInFlight.push_back(id);
}

void Player::chat() {
    m_chatAt = m_now + millis(uniform(m_s.chatMeanMs / 2, m_s.chatMeanMs * 3 / 2));
    if (m_matchOver)
        return;
    ++m_tally.chatLines;
    writePlayer({{chatMessage, 1}, {chatId, uniform(0, 11)}});
}

void Player::matchOver() {
    if (m_matchOver)
        return;
    // Set before the write so that a second call, from the partner's score or a timeout, does
    // nothing and the end is announced once.
    m_matchOver = true;
    m_claimAt = m_dealAt = Clock::time_point{};
    m_dropPlanned = false;
    // Only the master counts the duel, so that the two players do not both add it.
    if (m_client.isMasterClient())
        ++m_tally.duels;
    writePlayer({{doneKey, 1}, {wonKey, m_claimsWon}});
    if (m_phase == Phase::Playing || m_phase == Phase::Countdown)
        enter(Phase::Ending);
}

// ---- Pair -------------------------------------------------------------------------------------
void Pair::tick(Clock::time_point now, bool stopping, const DuelSettings& s) {
    if (!a->idle() || !b->idle()) {
        // Being busy is remembered so that the thinking pause is drawn once, on the first tick
        // that finds both idle again.
        busy = true;
        return;
    }
    if (busy) {
        busy = false;
        nextAt = now + millis(std::uniform_int_distribution<int>(s.thinkMinMs, s.thinkMaxMs)(random));
    }
    if (stopping || now < nextAt)
        return;
    const int fee = fees[std::uniform_int_distribution<std::size_t>(0, fees.size() - 1)(random)];
    a->startEpisode(fee, now);
    // The second player starts up to 300 ms later, so the two requests arrive at varying
    // distances.
    b->startEpisode(fee, now + millis(std::uniform_int_distribution<int>(0, 300)(random)));
    busy = true;
}

} // namespace nexo::soak
