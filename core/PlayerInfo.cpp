/*
 * Holds the profile in static fields and moves it to and from the bound preference store. A field
 * starts with the value in the list below, gets its stored value or a load default from
 * GetSavedValued(), is then changed in place by other code, and goes back to the store in
 * SaveValues(). So bind() has to come first, then Init(), and only then a save: a save before the
 * load would write the initial values, such as 3000 coins, over the stored profile.
 */
#include "core/PlayerInfo.h"

#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"

namespace zarvello {

namespace {

using UnlockedLevels = std::array<int, PlayerInfo::unlockedLevelCount>;

// Every field with the value it holds from creation until Init(). Listed once so that the
// definitions and resetForTest() cannot drift apart.
#define ZV_PLAYER_INFO_FIELDS(X)                                                                             \
    X(int, player_Level, 1)                                                                                  \
    X(int, playerLevelCurrentProgress, 0)                                                                    \
    X(int, playerLevelTargetProgress, 0)                                                                     \
    X(int, coins, 3000)                                                                                      \
    X(int, gems, 0)                                                                                          \
    X(std::string, player_Name, "Player (You)")                                                              \
    X(int, playerAvatarID, 0)                                                                                \
    X(int, playerCardsCollected, 0)                                                                          \
    X(int, playerChallengesWon, 0)                                                                           \
    X(std::string, flagName, "")                                                                             \
    X(int, cupsPosition, 0)                                                                                  \
    X(std::string, dailyRewarded, "")                                                                        \
    X(UnlockedLevels, unlockedLevels, (UnlockedLevels{1, 1, 1, 1}))                                          \
    X(int, soundEffects, 1)                                                                                  \
    X(int, music, 1)                                                                                         \
    X(int, timePowerUp, 0)                                                                                   \
    X(int, zoomPowerUp, 0)                                                                                   \
    X(int, hintPowerUp, 0)                                                                                   \
    X(int, autoFillPowerUp, 0)                                                                               \
    X(int, zoomPowerUpDuration, 0)                                                                           \
    X(int, timePowerUpDuration, 0)                                                                           \
    X(int, showLikeWindowAgain, 1)                                                                           \
    X(int, gamePlayCounter, 0)                                                                               \
    X(int, playerLevelTargetIncrement, 10)                                                                   \
    X(int, levelTimeIncrement, 15)                                                                           \
    X(int, levelTargetIncrement, 1)                                                                          \
    X(int, powerUpPriceMultiplier, 500)                                                                      \
    X(int, dailyBonusReward, 5)                                                                              \
    X(int, connectFacebookReward, 100)                                                                       \
    X(int, shareOnFacebookReward, 100)                                                                       \
    X(int, inviteAaFriendReward, 5)                                                                          \
    X(int, watchVideoReward, 250)                                                                            \
    X(int, currentLevel, 0)                                                                                  \
    X(int, multPlayerTotalRings, 24)                                                                         \
    X(bool, isBotModeActive, false)                                                                          \
    X(int, botType, 0)

// Keys without a named constant on the record.
constexpr std::string_view rateAppKey = "RATEAPP";
// The key under which gamePlayCounter is stored; with another text here, existing profiles would
// fall back to the default 0.
constexpr std::string_view gameOverKey = "GAMEOVER";
constexpr const char* defaultPlayerName = "Player (You)";

// Null until bind(): loading and saving refuse to run without a store, while a null clock falls
// back to the system clock.
platform::Prefs* s_prefs = nullptr;
const platform::LocalClock* s_clock = nullptr;

// The bound clock if there is one, otherwise a single system clock that is kept after the first
// call, so the returned reference stays valid.
const platform::LocalClock& clock() {
    static const platform::SystemClock systemClock;
    return s_clock ? *s_clock : systemClock;
}

} // namespace

#define ZV_DEFINE_FIELD(type, name, initial) type PlayerInfo::name = initial;
// The parentheses around the initial value of unlockedLevels keep its commas from splitting the
// macro argument, and the alias does the same for the comma in its array type. The four ones there
// leave the other 21 entries at 0. A new row yields the definition and the reset, but the
// declaration, the load, the save and the reflection row are still written by hand.
ZV_PLAYER_INFO_FIELDS(ZV_DEFINE_FIELD)
#undef ZV_DEFINE_FIELD

void PlayerInfo::resetForTest() {
// The same rows as assignments: coins goes back to 3000, not to the 1000 that a load without a
// stored value gives.
#define ZV_RESET_FIELD(type, name, initial) name = initial;
    ZV_PLAYER_INFO_FIELDS(ZV_RESET_FIELD)
#undef ZV_RESET_FIELD
}

void PlayerInfo::bind(platform::Prefs* prefs, const platform::LocalClock* clock) {
    // Nothing is loaded here, so after a rebind the fields keep their values until the next
    // GetSavedValued().
    s_prefs = prefs;
    s_clock = clock;
}

platform::Prefs* PlayerInfo::prefs() {
    return s_prefs;
}

std::string PlayerInfo::unlockedLevelKey(int index) {
    // The index is not checked; the load and the save use 0 to 24.
    return std::string(UNLOCKED_LEVELS_KEY) + std::to_string(index);
}

void PlayerInfo::Init() {
    GetSavedValued();
}

// The order is part of the record's behaviour: each value lands in its field before the next key
// is read, and the default of playerLevelTargetProgress is whatever playerLevelTargetIncrement
// holds at that moment.
void PlayerInfo::GetSavedValued() {
    // Leaves before any field is touched, so the values already held stay in place when no store
    // is bound.
    ZV_FAIL_IF(!s_prefs, , "PlayerInfo: no preference store bound; call PlayerInfo::bind() first");
    const platform::Prefs& store = *s_prefs;

    // A missing key gives each power-up level 1, not its initial 0. The store is only read here,
    // so a default reaches it with the next save.
    timePowerUp = store.getInt(TIME_POWERUP_KEY, 1);
    zoomPowerUp = store.getInt(ZOOM_POWERUP_KEY, 1);
    hintPowerUp = store.getInt(HINT_POWERUP_KEY, 1);
    autoFillPowerUp = store.getInt(AUTOFILL_POWERUP_KEY, 1);
    zoomPowerUpDuration = store.getInt(ZOOM_POWERUP_DURATION_KEY, 5);
    timePowerUpDuration = store.getInt(TIME_POWERUP_DURATION_KEY, 3);

    // A new profile has only level 1 open: index 0 defaults to 1 and indexes 1 to 24 to 0, which
    // also overwrites the four ones of the initial value.
    for (int i = 0; i < unlockedLevelCount; ++i)
        unlockedLevels[i] = store.getInt(unlockedLevelKey(i), i == 0 ? 1 : 0);

    soundEffects = store.getInt(SOUND_EFFECTS_KEY, 1);
    music = store.getInt(MUSIC_KEY, 1);
    player_Level = store.getInt(PLAYER_LEVEL_KEY, 1);
    playerLevelCurrentProgress = store.getInt(PLAYER_LEVEL_CURRENT_PROGRESS_KEY, 0);
    // With the increment at its initial 10, a new profile gets a target of 10; had it been set to
    // 20 before the load, the target would be 20. A stored target is not affected.
    playerLevelTargetProgress = store.getInt(PLAYER_LEVEL_TARGET_PROGRESS_KEY, playerLevelTargetIncrement);

    player_Name = store.getString(PLAYER_NAME_KEY, defaultPlayerName);
    coins = store.getInt(COINS_KEY, 1000);
    gems = store.getInt(GEMS_KEY, 20);

    // A fresh profile's last daily bonus lies 59 seconds in the past, so the bonus is offered at once.
    std::string lastDailyBonus = clock().now().plusSeconds(-59).format(dailyRewardedFormat);
    // The format has no seconds, so at 12:30:20 the default reads 12:29 of that day. It is worked
    // out on every load but used only if the key is missing.
    dailyRewarded = store.getString(DAILY_REWARDED_KEY, lastDailyBonus);

    playerAvatarID = store.getInt(PLAYER_AVATAR_KEY, 0);
    playerCardsCollected = store.getInt(PLAYER_CARDS_COLLECTED_KEY, 0);
    playerChallengesWon = store.getInt(PLAYER_CHALLENGES_WON_KEY, 0);
    flagName = store.getString(FLAG_NAME_KEY, "");
    cupsPosition = store.getInt(CUPS_POSITION_KEY, 0);
    gamePlayCounter = store.getInt(gameOverKey, 0);
    showLikeWindowAgain = store.getInt(rateAppKey, 1);
}

// One batch, so a crash leaves either the whole previous profile or the whole new one.
void PlayerInfo::SaveValues() {
    ZV_FAIL_IF(!s_prefs, , "PlayerInfo: no preference store bound; call PlayerInfo::bind() first");
    platform::Prefs& store = *s_prefs;
    // Stays open until the function returns, so it has to be declared before the first write.
    platform::PrefsBatch batch(store);

    // Each key pairs with the same field as in GetSavedValued(); a persistent field left out of
    // either list would lose its changes at the next start.
    store.setInt(TIME_POWERUP_KEY, timePowerUp);
    store.setInt(ZOOM_POWERUP_KEY, zoomPowerUp);
    store.setInt(HINT_POWERUP_KEY, hintPowerUp);
    store.setInt(AUTOFILL_POWERUP_KEY, autoFillPowerUp);
    store.setInt(ZOOM_POWERUP_DURATION_KEY, zoomPowerUpDuration);
    store.setInt(TIME_POWERUP_DURATION_KEY, timePowerUpDuration);

    // Writes the 0 entries too, so a level that is locked again does not keep a stored 1.
    for (int i = 0; i < unlockedLevelCount; ++i)
        store.setInt(unlockedLevelKey(i), unlockedLevels[i]);

    store.setInt(SOUND_EFFECTS_KEY, soundEffects);
    store.setInt(MUSIC_KEY, music);
    store.setInt(PLAYER_LEVEL_KEY, player_Level);
    store.setInt(PLAYER_LEVEL_CURRENT_PROGRESS_KEY, playerLevelCurrentProgress);
    store.setInt(PLAYER_LEVEL_TARGET_PROGRESS_KEY, playerLevelTargetProgress);
    store.setString(PLAYER_NAME_KEY, player_Name);
    store.setInt(COINS_KEY, coins);
    store.setInt(GEMS_KEY, gems);
    store.setString(DAILY_REWARDED_KEY, dailyRewarded);
    store.setInt(PLAYER_AVATAR_KEY, playerAvatarID);
    store.setInt(PLAYER_CARDS_COLLECTED_KEY, playerCardsCollected);
    store.setInt(PLAYER_CHALLENGES_WON_KEY, playerChallengesWon);
    store.setString(FLAG_NAME_KEY, flagName);
    store.setInt(CUPS_POSITION_KEY, cupsPosition);
    store.setInt(rateAppKey, showLikeWindowAgain);
    store.setInt(gameOverKey, gamePlayCounter);
}

} // namespace zarvello
