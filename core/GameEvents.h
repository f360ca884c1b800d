#pragma once
// What happened in the game, as small event structs published through the engine's event hub
// (platform/engine/EventHub.h). A part publishes what it did; the parts that react subscribe with
// a ScopedConnection field, so neither side knows the other: the board never waits for the
// advert coordinator, and the economy and social folders never implement a board interface.
//
//   engine().events().publish(LevelPaused{PlayerInfo::currentLevel});
//   m_onPaused = engine().events().subscribe(*this, &Watcher::onLevelPaused);
//
// A publish with nobody subscribed does nothing: a part built later takes effect once it exists
// and subscribes. Each struct says who publishes it, when, and who is meant to react. Fields are
// values, never pointers into a scene, so a subscriber may keep an event.
//
// Index: single-player level | adverts wanted | profile | duel | social account.

namespace zarvello {

// ---- single-player level (GameManager) --------------------------------------------------------
// `level` is PlayerInfo::currentLevel, counted from 1.

// The level's first card is dealt and its clock runs (initializeLevel, in the level's start step).
struct LevelStarted {
    int level = 0;
};

// The player paused the level (the pause button or the back key); game time is all but frozen.
struct LevelPaused {
    int level = 0;
};

// The player resumed a paused level; game time runs at its normal speed again.
struct LevelResumed {
    int level = 0;
};

// The level is over and its result is decided (OnLevelEnd: 1.0 s after the last match or the
// time-out): the result screen shows, the stars are known and the records are saved. The counting
// animations and the end controls follow over the next seconds.
struct LevelEnded {
    int level = 0;
    int cardCount = 0;   // cards matched
    int levelTarget = 0; // cards asked for; fewer matched means the level failed
    int stars = 0;       // 0 to 3
    bool isCompleted() const { return cardCount >= levelTarget; }
};

// ---- adverts wanted (for the advert coordinator) ----------------------------------------------
// Requests, not facts: the caller neither waits for nor depends on an advert being shown.

// The banner should show (a single-player level starts) or go (the player leaves a level for the
// menu). Repeated requests of the same kind change nothing.
struct BannerWanted {
    bool isShown = true;
};

// A natural break for a skippable video (a level paused, the end of a level's results; later the
// lobby's start and the menu's exit prompt). With no video ready the coordinator may show an
// interstitial instead.
struct SkippableVideoWanted {};

// ---- profile ----------------------------------------------------------------------------------
// The profile record changed in a way the profile views show (the player's level went up, a
// country flag was detected): views re-read PlayerInfo on their next frame. Not published for
// every save.
struct ProfileChanged {};

// ---- duel (the duel controller, built later) --------------------------------------------------
// A duel's match starts on this member: the start or restart countdown ended.
struct DuelStarted {
    int winCoins = 0;             // the stake paid by each player
    bool isBotModeActive = false; // the opponent is the simulated one
};

// A duel's match ended on this member with the two final scores; the winner's prize is
// `winnerCoins` (twice the stake), a draw returns each stake.
struct DuelEnded {
    int localPlayerScore = 0;
    int remotePlayerScore = 0;
    int winnerCoins = 0;
};

// An object tagged "Ring" entered a ring trigger (RingTrigger, a physics prop): the local player
// is owed `rings` cards of the running duel. The duel controller credits them with
// AddPlayerCard(rings), which ignores a claim once the match is over; with no duel controller in
// the scene nobody is credited.
struct RingEntered {
    int rings = 1;
};

// ---- social account (FacebookScript) -----------------------------------------------------------
// The social account was connected: every login that connects it, a new one after a log out too.
// The free rewards pay the connect bonus on it (the first time ever only) and announce it; the
// settings panel redraws its button. A subscriber that was not there then finds "FB_Connect" set.
struct SocialConnected {};

// A share the player completed (not cancelled). `isBonusShare`: the share the free-rewards panel
// asked for, which pays the share bonus; duel-result shares pay nothing.
struct SocialShared {
    bool isBonusShare = false;
};

// An invitation to friends was sent (whatever the number of friends); the free rewards pay the
// invite bonus.
struct SocialInvited {};

} // namespace zarvello
