// Every mutable static of the game's headers is process-wide state that two devices in one process
// (the duel's scene tests) must not share: each one is saved and put back through the class
// registry once every folder has registered its tables. A static added to a header and to no
// table fails its row here.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/CardsInventory.h"
#include "board/DragHandler.h"
#include "board/GameManager.h"
#include "board/LevelSelection.h"
#include "board/Registration.h"
#include "core/LevelLoader.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Registration.h"
#include "core/SoundController.h"
#include "duel/MatchSelectionInventory.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerGameManager.h"
#include "duel/MultiplayerGameplayScript.h"
#include "duel/MultiplayerLobbyScript.h"
#include "duel/Registration.h"
#include "economy/AdsManager.h"
#include "economy/FreePointsScript.h"
#include "economy/Registration.h"
#include "menus/GameSettingsScript.h"
#include "menus/Registration.h"
#include "menus/ScreenManager.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Sprite.h"
#include "social/FacebookScript.h"
#include "social/Profile.h"
#include "social/Registration.h"

namespace {

using namespace zarvello;

// Another value of the same type: what a test or a frame of the other device might leave there.
int other(int v) {
    // The caller needs a result that compares unequal to the argument. This holds for any int
    // below the maximum, where adding 1 would overflow.
    return v + 1;
}
float other(float v) {
    // A float is certain to change only while its magnitude is below 2^24: 16777216.0f + 1 rounds
    // back to 16777216.0f, and such a row would compare equal whether or not it was put back.
    return v + 1;
}
bool other(bool v) {
    return !v;
}
std::string other(const std::string& v) {
    // Appending differs from the old text even when that is empty: "" becomes "~".
    return v + "~";
}
// Changing the first element is enough, since arrays compare equal only when all their elements
// do. N must be at least 1, and an int, float or bool element needs its overload declared above
// this template to be found.
template <class T, std::size_t N> std::array<T, N> other(std::array<T, N> v) {
    v[0] = other(v[0]);
    return v;
}
// Null becomes an address and an address becomes null, so the result differs whatever the slot
// held. The static gives a suitably aligned address without building a T.
template <class T> T* other(T* v) {
    static std::max_align_t somewhere;
    return v ? nullptr : reinterpret_cast<T*>(&somewhere); // never followed: put back at once
}
// Switches between empty and set, so the comparison does not depend on what the sprite shows.
platform::SpritePtr other(const platform::SpritePtr& v) {
    return v ? nullptr
             : platform::Sprite::make("other", 1, 1, std::make_shared<const std::vector<std::uint8_t>>(4, 0));
}

// Hides the type of the static behind two closures, so that ints, strings, arrays and pointers fit
// in one table and one loop.
struct Row {
    const char* name;
    std::function<void()> change;    // remembers the value, then writes another
    std::function<bool()> unchanged; // holds the value it remembered
};
// The slot is captured by reference and must outlive the row, as a static does. The remembered
// value is shared, because the closures are copied into the table and both must still see the same
// one; T needs copying, == and an overload of other.
template <class T> Row row(const char* name, T& slot) {
    // This first copy only provides the storage: change overwrites it, so the comparison is with
    // the value held just before the change, not when the table was built.
    auto before = std::make_shared<T>(slot);
    return {name,
            [&slot, before] {
                *before = slot;
                // Comes after the old value is remembered. With coins at 1000, before holds 1000
                // and the slot 1001; unchanged is true only once the slot is 1000 again.
                slot = other(slot);
            },
            [&slot, before] { return slot == *before; }};
}
// The # turns the argument into text, so a failure names the static as written in the table, such
// as PlayerInfo::coins.
#define ROW(x) row(#x, x)

} // namespace

TEST(GameStatics, EachIsSavedAndPutBackThroughTheRegistry) {
    // The registrations come before the loop, so that each snapshot taken there covers the tables
    // of all these folders.
    core::registerCore();
    board::registerBoard();
    duel::registerDuel();
    economy::registerEconomy();
    social::registerSocial();
    menus::registerMenus();
    // The loop checks only what is listed here, so a new static needs its own ROW as well as its
    // entry in a registry table.
    const std::vector<Row> rows = {
        ROW(PlayerInfo::player_Level),
        ROW(PlayerInfo::playerLevelCurrentProgress),
        ROW(PlayerInfo::playerLevelTargetProgress),
        ROW(PlayerInfo::coins),
        ROW(PlayerInfo::gems),
        ROW(PlayerInfo::player_Name),
        ROW(PlayerInfo::playerAvatarID),
        ROW(PlayerInfo::playerCardsCollected),
        ROW(PlayerInfo::playerChallengesWon),
        ROW(PlayerInfo::flagName),
        ROW(PlayerInfo::cupsPosition),
        ROW(PlayerInfo::dailyRewarded),
        ROW(PlayerInfo::unlockedLevels),
        ROW(PlayerInfo::soundEffects),
        ROW(PlayerInfo::music),
        ROW(PlayerInfo::timePowerUp),
        ROW(PlayerInfo::zoomPowerUp),
        ROW(PlayerInfo::hintPowerUp),
        ROW(PlayerInfo::autoFillPowerUp),
        ROW(PlayerInfo::zoomPowerUpDuration),
        ROW(PlayerInfo::timePowerUpDuration),
        ROW(PlayerInfo::showLikeWindowAgain),
        ROW(PlayerInfo::gamePlayCounter),
        ROW(PlayerInfo::playerLevelTargetIncrement),
        ROW(PlayerInfo::levelTimeIncrement),
        ROW(PlayerInfo::levelTargetIncrement),
        ROW(PlayerInfo::powerUpPriceMultiplier),
        ROW(PlayerInfo::dailyBonusReward),
        ROW(PlayerInfo::connectFacebookReward),
        ROW(PlayerInfo::shareOnFacebookReward),
        ROW(PlayerInfo::inviteAaFriendReward),
        ROW(PlayerInfo::watchVideoReward),
        ROW(PlayerInfo::currentLevel),
        ROW(PlayerInfo::multPlayerTotalRings),
        ROW(PlayerInfo::isBotModeActive),
        ROW(PlayerInfo::botType),
        ROW(LevelLoader::isWait),
        ROW(SoundController::Static),
        ROW(ProductInfo::RateMeUrl),
        ROW(ProductInfo::appID),
        ROW(ProductInfo::bannerID),
        ROW(ProductInfo::interstitialID),
        ROW(ProductInfo::appIDIOS),
        ROW(ProductInfo::bannerIDIOS),
        ROW(ProductInfo::interstitialIDIOS),
        ROW(ProductInfo::videoGameIdAndroid),
        ROW(ProductInfo::videoGameIdIOS),
        ROW(DragHandler::itemBeingDragged),
        ROW(CardsInventory::isMultPlayerMode),
        ROW(multiplayerIsVerticalCard),
        ROW(GameManager::instance),
        ROW(GameManager::isVerticalCard),
        ROW(GameManager::isGameStarted),
        ROW(LevelManagerScript::instance),
        ROW(MultiplayerLobbyScript::instance),
        ROW(MultiplayerLobbyScript::RemotePlayerPhoto),
        ROW(MatchSelectionInventory::instance),
        ROW(MultiplayerGameManager::instance),
        ROW(MultiplayerGameManager::isVerticalCard),
        ROW(MultiplayerGameManager::isGameStarted),
        ROW(MultiplayerGameplayScript::instance),
        ROW(MultiplayerCountdownTimer::isTimerRunning),
        ROW(MultiplayerBotScript::totalBotAvatars),
        ROW(MultiplayerBotScript::botWaitTime),
        ROW(MultiplayerBotScript::botGamesPlayLimit),
        ROW(MultiplayerBotScript::totalFlags),
        ROW(MultiplayerBotScript::botTurnWaitTime),
        ROW(MultiplayerBotScript::isPlayerTurnTimerStarted),
        ROW(MultiplayerBotScript::isPlayerPlayedCard),
        ROW(MultiplayerBotScript::playerTurnTime),
        ROW(MultiplayerBotScript::instance),
        ROW(MultiplayerChatMessaging::instance),
        ROW(FreePointsScript::instance),
        ROW(AdsManager::instance),
        ROW(AdsManager::rewardPlayer),
        ROW(FacebookScript::instance),
        ROW(FacebookScript::isDataRequested),
        ROW(Profile::isFBConnected),
        ROW(Profile::updateStats),
        ROW(GameSettingsScript::instance),
        ROW(ScreenManager::instance),
    };
    for (const Row& r : rows) {
        // Taken anew for each row and before the change; a snapshot taken after it would hold the
        // changed value and put that back.
        auto putBack = platform::ClassRegistry::saveStatics();
        r.change();
        // Nothing else runs between the change and this call, because an instance pointer may hold
        // an address with no object behind it.
        putBack();
        // EXPECT lets the loop go on after a failure, so one run names every static that was not
        // restored.
        EXPECT_TRUE(r.unchanged()) << r.name << " is not saved with the registry's statics";
    }
}
