#pragma once
// One player of the soak: a nexo::Client that joins a duel by its fee, plays it with the duel's
// write pattern and leaves, again and again, and checks every notification it receives.
//
// The duel's write pattern, as the game writes it (duel/DuelClaim.h): the master writes
// "StartTime" when the room is full, closes the room and loads the play scene when the countdown
// ends and deals the first card; each member claims the card on show a few seconds after its deal
// with a conditional room write (the first claim wins, the other is refused with
// conditionFailed); the winner writes its score and deals the next card; chat lines are player
// writes. A member that reaches the cards to win ends the match; both leave.
//
// Two players form a pair that starts its joins at the same moment with one fee, from nodes drawn
// at random, without knowing of each other. Whoever they meet, every waiting room then has a
// partner on the way, so a player left alone in its room past the bound was stranded by the
// service, not by the schedule.
//
// Index: settings | tally | Player | Pair.
//
// Thread safety: a Player and its Pair belong to one driver thread (the one that polls its client);
// the Tally is shared by all of them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "nexo/client/Client.h"
#include "nexo/soak/SoakChecks.h"

namespace nexo {
class TransportPool;
}

namespace nexo::soak {

using Clock = std::chrono::steady_clock;

// ---- settings ---------------------------------------------------------------------------------
// Times in milliseconds. The defaults are the game's (duel/DuelProperties.h, the lobby's waits).
struct DuelSettings {
    int countdownMs = 5000;     // from "StartTime" to the first deal
    int cardsToWin = 3;         // the match ends when a member has won this many cards
    int claimMinMs = 1000;      // a claim comes this long after the card's deal at the earliest
    int claimMaxMs = 4000;      // and at the latest
    int quickClaimPercent = 20; // claims sent at once (quickClaimMs): both members race for the card
    int quickClaimMs = 300;
    int dealPauseMs = 1000; // from a won card to the winner's next deal
    int chatMeanMs = 8000;  // mean time between one member's chat lines
    int thinkMinMs = 2000;  // a pair's pause at the master stage between duels
    int thinkMaxMs = 8000;
    int playerTtlMs = 5000; // the duel's room options
    int emptyRoomTtlMs = 60000;
    int dropPercent = 5;       // duels in which one member drops its connection and rejoins
    int dropForMs = 1000;      // how long it stays away
    int reconnectPercent = 30; // duels after which a member disconnects and comes back later
    int offlineMinMs = 1000;   // how long it stays away
    int offlineMaxMs = 10000;
    int boundMs = 20000; // an ask unanswered, or a player alone in its room, this long: a fault
};

// ---- tally ------------------------------------------------------------------------------------
// What every player counted. Faults are the counts that must stay 0; the first few of them are
// kept as sentences for the report.
struct Tally {
    std::atomic<std::uint64_t> connects{0};      // connections asked for (reconnections included)
    std::atomic<std::uint64_t> episodes{0};      // times a player set out to join a duel
    std::atomic<std::uint64_t> asks{0};          // join requests (join random, then create when none)
    std::atomic<std::uint64_t> noMatch{0};       // join random answered noMatch (then a create)
    std::atomic<std::uint64_t> told{0};          // asks refused with a reason (retried)
    std::atomic<std::uint64_t> fullRooms{0};     // players who reached a full room
    std::atomic<std::uint64_t> duels{0};         // matches played to the end (counted by the master)
    std::atomic<std::uint64_t> claimsWon{0};     // conditional claims that stood
    std::atomic<std::uint64_t> claimsRefused{0}; // conditional claims refused (conditionFailed)
    std::atomic<std::uint64_t> chatLines{0};
    std::atomic<std::uint64_t> counted{0}; // counted notifications received and checked
    std::atomic<std::uint64_t> drops{0};   // connections dropped on purpose mid-duel
    std::atomic<std::uint64_t> rejoins{0}; // rejoins that got the seat back
    std::atomic<std::uint64_t> leftInactive{0};
    std::atomic<std::uint64_t> leftGone{0};
    std::atomic<std::uint64_t> closedWithoutLeave{0};
    // faults
    std::atomic<std::uint64_t> stranded{0};    // alone in a room past the bound
    std::atomic<std::uint64_t> unanswered{0};  // an ask, rejoin or leave with no answer within the bound
    std::atomic<std::uint64_t> lost{0};        // counted notifications that never arrived
    std::atomic<std::uint64_t> outOfOrder{0};  // counted notifications seen late or twice
    std::atomic<std::uint64_t> dealFaults{0};  // a deal skipped a number, or came before a claim won
    std::atomic<std::uint64_t> claimFaults{0}; // a claim stood against its condition, or lost its outcome
    std::atomic<std::uint64_t> doneMissing{0}; // the partner's end of match never arrived
    std::atomic<std::uint64_t> unexpectedCloses{0}; // a connection the player did not close ended
    std::atomic<std::uint64_t> rejoinsRefused{0};
    std::atomic<std::uint64_t> errors{0}; // any other error the service sent

    std::uint64_t faults() const;
    void fault(std::atomic<std::uint64_t>& counter, const std::string& what, std::uint64_t count = 1);
    void toldWhy(ErrorCode code);
    void joinTimes(double askMs, double toFullMs);

    std::mutex mutex; // guards what follows
    std::map<std::string, std::uint64_t> toldByCode;
    std::vector<std::string> firstFaults;
    std::vector<float> askMs;    // from a join request to its answer
    std::vector<float> toFullMs; // from setting out to join to a full room (retries included)
};

// ---- Player -----------------------------------------------------------------------------------
class Player final : public ClientListener {
  public:
    Player(int index, const std::vector<std::string>& urls, TransportPool& pool, const DuelSettings& settings,
           Tally& tally, Clock::time_point firstConnect);
    ~Player() override;

    void poll() { m_client.poll(); }
    void tick(Clock::time_point now, bool stopping);

    // At the master stage with nothing under way: its pair may start a join.
    bool idle() const { return m_phase == Phase::Master && !m_inEpisode; }
    // Nothing under way: offline, idle or closed for good.
    bool settled() const;
    bool closed() const { return m_phase == Phase::Closed; }
    void startEpisode(int fee, Clock::time_point at);
    // Disconnects for good (the end of the soak).
    void finish();
    const char* phaseName() const;

  private:
    enum class Phase {
        Offline, // not connected: connects at m_at
        Connecting,
        Master,    // connected, no room; with an episode under way: asks at m_at
        Joining,   // a join random or create is under way
        Waiting,   // in a room, alone
        Countdown, // the room is full; the master deals at m_at
        Playing,
        Ending, // the match is over: waits for the partner's end and its own claims' outcomes
        Leaving,
        Away, // dropped its connection on purpose: rejoins at m_at
        Rejoining,
        Disconnecting,
        Closed, // finished for good
    };

    // ---- ClientListener ----
    void onConnectedToMaster() override;
    void onDisconnected(const std::string& cause) override;
    void onJoinedRoom() override;
    void onJoinRandomFailed(ErrorCode code, const std::string& message) override;
    void onCreateRoomFailed(ErrorCode code, const std::string& message) override;
    void onJoinRoomFailed(ErrorCode code, const std::string& message) override;
    void onLeftRoom() override;
    void onPlayerEntered(const Member& member) override;
    void onRoomPropertiesChanged(const PropertyList& changed) override;
    void onPlayerPropertiesChanged(const Member& member, const PropertyList& changed) override;
    void onError(ErrorCode code, const std::string& message) override;

    // ---- steps ----
    void enter(Phase phase);
    void ask();
    void askAgainLater(ErrorCode code);
    void enterRoom();
    void roomFull();
    void deal(bool opensMatch);
    void claim();
    void chat();
    void matchOver();
    void leave();
    void afterLeaving();
    void disconnectOnPurpose(Phase then);
    void observe(WriteLedger::Stream stream, const Value& counter);
    void onClaim(std::int32_t by, std::int32_t card, std::int32_t id);
    void onDeal(std::int32_t cardNo, const PropertyList& changed);
    bool ownEchoesIn() const;
    void writeRoom(PropertyList props);
    void writePlayer(PropertyList props);
    void overdue(const char* what);
    std::string where() const;
    int uniform(int lo, int hi);
    bool percent(int p) { return uniform(0, 99) < p; }

    int m_index;
    const std::vector<std::string>& m_urls;
    const DuelSettings& m_s;
    Tally& m_tally;
    Client m_client;
    std::mt19937 m_random;
    Phase m_phase = Phase::Offline;
    Clock::time_point m_now{};
    Clock::time_point m_at{};    // the next timed step of the phase
    Clock::time_point m_since{}; // when the phase began
    bool m_overdue = false;      // the phase's bound has been reported
    bool m_expectClose = false;  // the next end of the connection is the player's own doing
    Phase m_afterClose = Phase::Offline;

    // the episode: from setting out to join to leaving the room
    bool m_inEpisode = false;
    int m_fee = 0;
    Clock::time_point m_episodeStart{};
    Clock::time_point m_askedAt{};

    // the room
    std::string m_room;
    WriteLedger m_ledger;
    std::int32_t m_me = 0;
    std::int32_t m_peer = 0;
    std::int32_t m_roomCount = 0;   // this member's counter of room writes
    std::int32_t m_playerCount = 0; // and of writes into its own table
    std::int32_t m_claimId = 0;
    std::deque<std::int32_t> m_claimsInFlight;
    std::map<std::int32_t, std::int32_t> m_lastClaimSeen; // writer -> id of its last claim that stood
    std::int32_t m_lastDeal = 0;
    std::int32_t m_settledCard = 0;
    std::int32_t m_score = 0;
    std::int32_t m_claimsWon = 0;
    std::int32_t m_peerClaimsSeen = 0;
    bool m_peerDone = false;
    bool m_matchOver = false;
    bool m_dropPlanned = false;
    Clock::time_point m_claimAt{}; // zero: none planned
    Clock::time_point m_dealAt{};
    Clock::time_point m_chatAt{};
    Clock::time_point m_dropAt{};
    Clock::time_point m_progressAt{}; // the last deal or claim that stood
};

// ---- Pair -------------------------------------------------------------------------------------
// Starts both players' joins with one fee once both are idle and the pause between duels is over.
struct Pair {
    Player* a = nullptr;
    Player* b = nullptr;
    Clock::time_point nextAt{};
    bool busy = true; // since the last start; the pause is drawn when both are idle again
    std::mt19937 random;
    void tick(Clock::time_point now, bool stopping, const DuelSettings& settings);
};

} // namespace nexo::soak
