// A writer for the crash test: it saves batch after batch into a store, every key of a batch
// holding the same generation number, and prints each generation once its batch has committed.
// The test kills it at random moments and checks what is left.
//
// usage: prefs_crash_writer <store> <first generation> profile|rows

#include "core/PlayerInfo.h"
#include "platform/engine/Clock.h"
#include "platform/prefs/SqlitePrefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Strings of changing length, so that batches move rows between pages rather than rewriting in place.
std::string stamp(long generation) {
    return std::string("g").append(std::to_string(generation)) + "-" +
           std::string(static_cast<std::size_t>(generation % 97), 'x');
}

void writeProfile(long generation) {
    using zarvello::PlayerInfo;
    int n = static_cast<int>(generation);
    for (int* field :
         {&PlayerInfo::player_Level, &PlayerInfo::playerLevelCurrentProgress,
          &PlayerInfo::playerLevelTargetProgress, &PlayerInfo::coins, &PlayerInfo::gems,
          &PlayerInfo::playerAvatarID, &PlayerInfo::playerCardsCollected, &PlayerInfo::playerChallengesWon,
          &PlayerInfo::cupsPosition, &PlayerInfo::soundEffects, &PlayerInfo::music, &PlayerInfo::timePowerUp,
          &PlayerInfo::zoomPowerUp, &PlayerInfo::hintPowerUp, &PlayerInfo::autoFillPowerUp,
          &PlayerInfo::zoomPowerUpDuration, &PlayerInfo::timePowerUpDuration,
          &PlayerInfo::showLikeWindowAgain, &PlayerInfo::gamePlayCounter})
        *field = n;
    PlayerInfo::unlockedLevels.fill(n);
    PlayerInfo::player_Name = stamp(generation);
    PlayerInfo::flagName = stamp(generation);
    PlayerInfo::dailyRewarded = stamp(generation);
    PlayerInfo::SaveValues();
}

void writeRows(platform::Prefs& prefs, long generation) {
    platform::PrefsBatch batch(prefs);
    for (int i = 0; i < 60; ++i) {
        std::string key = std::string("row").append(std::to_string(i));
        if (i % 2 == 0)
            prefs.setInt(key, static_cast<std::int32_t>(generation));
        else
            prefs.setString(key, stamp(generation));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <store> <first generation> profile|rows\n", argv[0]);
        return 2;
    }
    platform::SqlitePrefs prefs(argv[1]);
    platform::ManualClock clock;
    zarvello::PlayerInfo::bind(&prefs, &clock);
    const bool profile = std::strcmp(argv[3], "profile") == 0;
    for (long generation = std::atol(argv[2]);; ++generation) {
        if (profile)
            writeProfile(generation);
        else
            writeRows(prefs, generation);
        std::printf("%ld\n", generation);
        std::fflush(stdout);
    }
}
