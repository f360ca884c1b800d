// The profile record's reflection table, so that the driver reaches it as {"static":"PlayerInfo"}.
#include "core/PlayerInfoReflection.h"

#include "core/PlayerInfo.h"
#include "platform/engine/Reflect.h"

namespace zarvello {

// Builds the table on the first call and returns that same one afterwards, so registering it from
// several places hands over one object. The record has only static members, hence staticField and
// staticOp: a row takes the address of a variable or function, and no PlayerInfo object is needed.
const platform::ClassInfo& playerInfoReflection() {
    using P = PlayerInfo;
    // The rows are written by hand and do not follow the field list in PlayerInfo.cpp: a field
    // added there stays out of reach by name until it gets a row here. The strings are the names
    // callers use, so a member can be renamed without affecting them as long as its string stays.
    // Tuning and transient values are listed beside the persistent ones, though a save does not
    // store them. Of the operations, bind() is not listed, so a store has to be bound in code
    // before one of the three below is called through the table.
    static const platform::ClassInfo info =
        platform::Reflect<PlayerInfo>("PlayerInfo")
            .staticField("player_Level", &P::player_Level)
            .staticField("playerLevelCurrentProgress", &P::playerLevelCurrentProgress)
            .staticField("playerLevelTargetProgress", &P::playerLevelTargetProgress)
            .staticField("coins", &P::coins)
            .staticField("gems", &P::gems)
            .staticField("player_Name", &P::player_Name)
            .staticField("playerAvatarID", &P::playerAvatarID)
            .staticField("playerCardsCollected", &P::playerCardsCollected)
            .staticField("playerChallengesWon", &P::playerChallengesWon)
            .staticField("flagName", &P::flagName)
            .staticField("cupsPosition", &P::cupsPosition)
            .staticField("dailyRewarded", &P::dailyRewarded)
            .staticField("unlockedLevels", &P::unlockedLevels)
            .staticField("soundEffects", &P::soundEffects)
            .staticField("music", &P::music)
            .staticField("timePowerUp", &P::timePowerUp)
            .staticField("zoomPowerUp", &P::zoomPowerUp)
            .staticField("hintPowerUp", &P::hintPowerUp)
            .staticField("autoFillPowerUp", &P::autoFillPowerUp)
            .staticField("zoomPowerUpDuration", &P::zoomPowerUpDuration)
            .staticField("timePowerUpDuration", &P::timePowerUpDuration)
            .staticField("showLikeWindowAgain", &P::showLikeWindowAgain)
            .staticField("gamePlayCounter", &P::gamePlayCounter)
            .staticField("playerLevelTargetIncrement", &P::playerLevelTargetIncrement)
            .staticField("levelTimeIncrement", &P::levelTimeIncrement)
            .staticField("levelTargetIncrement", &P::levelTargetIncrement)
            .staticField("powerUpPriceMultiplier", &P::powerUpPriceMultiplier)
            .staticField("dailyBonusReward", &P::dailyBonusReward)
            .staticField("connectFacebookReward", &P::connectFacebookReward)
            .staticField("shareOnFacebookReward", &P::shareOnFacebookReward)
            .staticField("inviteAaFriendReward", &P::inviteAaFriendReward)
            .staticField("watchVideoReward", &P::watchVideoReward)
            .staticField("currentLevel", &P::currentLevel)
            .staticField("multPlayerTotalRings", &P::multPlayerTotalRings)
            .staticField("isBotModeActive", &P::isBotModeActive)
            .staticField("botType", &P::botType)
            .staticOp("Init", &P::Init)
            .staticOp("GetSavedValued", &P::GetSavedValued)
            .staticOp("SaveValues", &P::SaveValues)
            .build();
    return info;
}

} // namespace zarvello
