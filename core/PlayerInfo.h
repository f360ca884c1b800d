#pragma once
// The player profile: one process-wide record of everything that survives a restart (progress,
// balances, power-up levels, settings, identity), plus game-wide tuning values and the transient
// values of the match being played. Every part reads and writes the fields directly; whoever changes
// a persistent field calls SaveValues() at once.
//
// The record reaches the preference store and the local clock only through bind(); the app binds
// its store at start-up and tests bind a MemoryPrefs and a ManualClock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Prefs;
class LocalClock;
} // namespace platform

namespace zarvello {

class PlayerInfo {
  public:
    // --- preference keys -----------------------------------------------------------------------
    // "RATEAPP" and "GAMEOVER" (showLikeWindowAgain, gamePlayCounter) have no named constant.
    static constexpr std::string_view PLAYER_LEVEL_KEY = "player_Level";
    static constexpr std::string_view PLAYER_LEVEL_CURRENT_PROGRESS_KEY = "playerLevelCurrentProgress";
    static constexpr std::string_view PLAYER_LEVEL_TARGET_PROGRESS_KEY = "playerLevelTargetProgress";
    static constexpr std::string_view COINS_KEY = "coins";
    static constexpr std::string_view GEMS_KEY = "gems";
    static constexpr std::string_view PLAYER_NAME_KEY = "playerName";
    static constexpr std::string_view PLAYER_AVATAR_KEY = "PA";
    static constexpr std::string_view PLAYER_CARDS_COLLECTED_KEY = "playerCardsCollected";
    static constexpr std::string_view PLAYER_CHALLENGES_WON_KEY = "playerChallengesWon";
    static constexpr std::string_view FLAG_NAME_KEY = "flagName";
    static constexpr std::string_view CUPS_POSITION_KEY = "cupsPosition";
    static constexpr std::string_view DAILY_REWARDED_KEY = "dailyRewarded";
    // One key per entry: this prefix followed by the decimal index ("unlockedLevels0" …).
    static constexpr std::string_view UNLOCKED_LEVELS_KEY = "unlockedLevels";
    static constexpr std::string_view SOUND_EFFECTS_KEY = "soundEffects";
    static constexpr std::string_view MUSIC_KEY = "music";
    static constexpr std::string_view TIME_POWERUP_KEY = "timePowerUp";
    static constexpr std::string_view ZOOM_POWERUP_KEY = "zoomPowerUp";
    static constexpr std::string_view HINT_POWERUP_KEY = "hintPowerUp";
    static constexpr std::string_view AUTOFILL_POWERUP_KEY = "autoFillPowerUp";
    static constexpr std::string_view ZOOM_POWERUP_DURATION_KEY = "zoomPowerUpDuration";
    static constexpr std::string_view TIME_POWERUP_DURATION_KEY = "timePowerUpDuration";

    // The pattern of dailyRewarded, shared with the daily bonus that parses it back.
    static constexpr std::string_view dailyRewardedFormat = "dd-MM-yyyy HH:mm";
    static constexpr int unlockedLevelCount = 25;

    // --- persistent fields (initial values until Init(); load defaults in PlayerInfo.cpp) ----------
    static int player_Level;
    static int playerLevelCurrentProgress;
    static int playerLevelTargetProgress;
    static int coins;
    static int gems;
    static std::string player_Name;
    static int playerAvatarID;
    static int playerCardsCollected;
    static int playerChallengesWon;
    static std::string flagName;
    static int cupsPosition;
    static std::string dailyRewarded;
    // Index i is level i + 1; 1 = unlocked.
    static std::array<int, unlockedLevelCount> unlockedLevels;
    static int soundEffects;
    static int music;
    static int timePowerUp;
    static int zoomPowerUp;
    static int hintPowerUp;
    static int autoFillPowerUp;
    static int zoomPowerUpDuration;
    static int timePowerUpDuration;
    static int showLikeWindowAgain;
    static int gamePlayCounter;

    // --- tuning values (never loaded or saved) ---------------------------------------------------
    static int playerLevelTargetIncrement;
    static int levelTimeIncrement;
    static int levelTargetIncrement;
    static int powerUpPriceMultiplier;
    static int dailyBonusReward;
    static int connectFacebookReward;
    static int shareOnFacebookReward;
    static int inviteAaFriendReward;
    static int watchVideoReward;

    // --- transient values of the current game (never saved) --------------------------------------
    static int currentLevel;
    static int multPlayerTotalRings;
    static bool isBotModeActive;
    static int botType;

    // --- operations ----------------------------------------------------------------------------
    // Loads the profile; called once at start-up, before anything else reads it.
    static void Init();
    // Replaces every persistent field with the stored value or its load default.
    static void GetSavedValued();
    // Writes every persistent field, whatever changed, as one batch. Does not ask for a flush.
    static void SaveValues();

    // The store and the clock the record uses. Both stay owned by the caller and must outlive
    // the binding; pass nulls to unbind.
    static void bind(platform::Prefs* prefs, const platform::LocalClock* clock);
    static platform::Prefs* prefs();
    // Tests only: every field back to its initial value (the binding is left alone).
    static void resetForTest();

    // "unlockedLevels" + index.
    static std::string unlockedLevelKey(int index);
};

} // namespace zarvello
