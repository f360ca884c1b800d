#pragma once
// The simulated opponent: the one bot record of the whole run (its identity, the scores of a bot
// duel, the games played in a row) and the player-turn timer that lets the bot claim a card the
// player leaves unsolved for 10 s. The lobby chooses the identity when nobody joins; the duel scene
// shows it, keeps the scores in it and runs the timer.
//
// The record lives on a persistent object ("MultiplayerBot") that ensure() makes the first time any
// scene asks for it, so the lobby's identity survives the switch into the duel scene. Its content
// (names, faces, flag codes) comes from BotRoster.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/Sprite.h"

namespace platform {
class Engine;
}

namespace zarvello {

class MultiplayerBotScript final : public platform::Component {
  public:
    // --- settings ------------------------------------------------------------------------------
    static inline int totalBotAvatars = 15;      // identities per type; the lobby draws 0 … 13
    static inline float botWaitTime = 20.0f;     // seconds alone in a room before the bot comes
    static inline int botGamesPlayLimit = 3;     // bot duels in a row before the bot leaves
    static inline int totalFlags = 254;          // codes in flagNames; the lobby draws 0 … 252
    static inline float botTurnWaitTime = 10.0f; // seconds the player has for a card

    // --- player-turn timer ---------------------------------------------------------------------
    static inline bool isPlayerTurnTimerStarted = false;
    static inline bool isPlayerPlayedCard = false;
    static inline float playerTurnTime = 0;

    static MultiplayerBotScript* instance;

    // --- content (filled by ensure() from BotRoster) -------------------------------------------
    std::vector<std::string> menNames, womenNames;
    std::vector<platform::SpritePtr> menImages, womenImages;
    std::vector<std::string> flagNames; // the 254 codes, filled when the record is created

    // --- the current bot -----------------------------------------------------------------------
    int botType = 0; // 2: a man's identity; 0 and 1: a woman's
    int botID = 0;   // index into the name and picture lists of the type
    int flagId = 0;  // index into flagNames
    int playerScore = 0;
    int botScore = 0;
    int totalGamesPlayedByBot = 0;

    // The record, made on a persistent object the first time it is asked for.
    static MultiplayerBotScript& ensure(platform::Engine& engine);

    void onCreate() override;
    void update() override;
    void onDestroy() override;

    void startPlayerTurnTimer();
    void resetPlayers();
    void resetScores();
    void IncrementGamesPlayedByBot();
    void SetPlayerScore(int newScore);
    void AddPlayerScore(int scoreToAddToCurrent);
    int GetPlayerScore() const;
    void SetBotScore(int newScore);
    void AddBotScore(int scoreToAddToCurrent);
    int GetBotScore() const;

    // The current identity: the name and picture of botID in the lists of botType, and the flag
    // code of flagId ("" when an index is outside its list).
    bool isMan() const { return botType == 2; }
    std::string botName() const;
    platform::SpritePtr botImage() const;
    std::string botFlag() const;

    // Tests only: the static timer back to its start values.
    static void resetTimerForTest();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
