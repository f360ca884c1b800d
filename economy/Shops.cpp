// Both shops: the power-up upgrades and the coin packs. Each purchase is one change of the wallet:
// checked before anything moves, saved at once with what it bought, and announced.
#include "core/Amount.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "economy/Formats.h"
#include "economy/ShopCoinsManager.h"
#include "economy/ShopPowerUpsManager.h"
#include "economy/Wallet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/Text.h"

namespace zarvello {

// The pointer is a by-value parameter, so the coroutine keeps its own copy across the wait. A null
// text only makes the routine end with nothing to clear.
platform::Routine clearWarningLater(platform::Text* warningText) {
    co_await platform::WaitSeconds{ShopPowerUpsManager::warningSeconds};
    if (warningText)
        warningText->text = "";
}

// ---- power-ups ------------------------------------------------------------------------------------

void ShopPowerUpsManager::initializePowerUps() {
    // One row per power-up, in the index order of powerUpObject; reordering the rows would put one
    // power-up's level and price under another's texts.
    struct Entry {
        int level;
        std::string description;
    };
    // Time and zoom keep a duration apart from their level. For hint and auto-fill the level
    // itself is the number shown, so hintPowerUp = 3 gives both "Power Level: 3" and "Total Hints:
    // 3".
    const std::array<Entry, 4> entries = {{
        {PlayerInfo::timePowerUp, "Extra Time: " + std::to_string(PlayerInfo::timePowerUpDuration) + "s"},
        {PlayerInfo::zoomPowerUp, "Zoom Duration: " + std::to_string(PlayerInfo::zoomPowerUpDuration) + "s"},
        {PlayerInfo::hintPowerUp, "Total Hints: " + std::to_string(PlayerInfo::hintPowerUp)},
        {PlayerInfo::autoFillPowerUp, "Auto Fill Cards: " + std::to_string(PlayerInfo::autoFillPowerUp)},
    }};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        powerUps& texts = powerUpObject[i];
        ZV_FAIL_IF(!texts.powerLevelText || !texts.powerDescriptionText || !texts.powerUpgradePriceText, ,
                   "ShopPowerUpsManager: the builder must set the three texts of every power-up");
        texts.powerLevelText->text = "Power Level: " + std::to_string(entries[i].level);
        texts.powerDescriptionText->text = entries[i].description;
        // The level is widened before the multiplication, so the product is formed in 64 bits.
        // upgrade() charges by the same formula, and the two must stay alike or the label would
        // promise another price: level 3 with a multiplier of 100 shows 300.
        texts.powerUpgradePriceText->text = core::amountText(static_cast<std::int64_t>(entries[i].level) *
                                                             PlayerInfo::powerUpPriceMultiplier);
    }
}

// `level` and `duration` refer straight to the profile's own fields, so changing them changes what
// the wallet saves. The level is both the price factor and the thing bought.
bool ShopPowerUpsManager::upgrade(int& level, int* duration, int durationStep) {
    core::clickSound();
    economy::Wallet wallet(engine().events());
    // In 64 bits, so a price past the int range is refused rather than wrapped negative.
    auto price = economy::coins(static_cast<std::int64_t>(level) * PlayerInfo::powerUpPriceMultiplier);
    // Asked ahead of spend() so that a refusal can be shown to the player. It uses the same rule
    // as spend(), which tests the price again before it moves anything.
    if (!wallet.canAfford(price)) {
        if (warningText)
            warningText->text = std::string(notEnoughCoins);
        startRoutine(showWarning());
        return false;
    }
    // The wallet runs this callback inside the call, after setting the new coins and before
    // saving, so capturing by reference is enough and the upgrade lands in the same save. The
    // price was fixed beforehand: level 2 with a multiplier of 100 pays 200, becomes level 3, and
    // the next upgrade costs 300.
    bool paid = wallet.spend(price, [&] {
        level += 1;
        if (duration)
            *duration += durationStep;
    });
    // This class does not listen for the wallet's event, so the new level, description and next
    // price are redrawn here.
    if (paid) {
        core::playSound([](SoundController& s) { s.PlayCashSound(); });
        initializePowerUps();
    }
    return paid;
}

// Each level adds 5 seconds of extra time. The handler itself names the power-up, so the button's
// number is ignored, as in the three handlers below.
void ShopPowerUpsManager::timePowerUpButtonFun(int) {
    upgrade(PlayerInfo::timePowerUp, &PlayerInfo::timePowerUpDuration, 5);
}
void ShopPowerUpsManager::zoomPowerUpButtonFun(int) {
    upgrade(PlayerInfo::zoomPowerUp, &PlayerInfo::zoomPowerUpDuration, 3);
}
// No duration goes with hints: the level is the count, so raising it by one is the whole purchase.
// Auto-fill works the same way.
void ShopPowerUpsManager::hintPowerUpButtonFun(int) {
    upgrade(PlayerInfo::hintPowerUp, nullptr, 0);
}
void ShopPowerUpsManager::autoFillPowerUpButtonFun(int) {
    upgrade(PlayerInfo::autoFillPowerUp, nullptr, 0);
}

platform::Routine ShopPowerUpsManager::showWarning() {
    return clearWarningLater(warningText);
}

// Built on the first call and shared by later ones. The strings are the names the fields are
// reached by, so renaming a member does not rename its entry.
const platform::ClassInfo& powerUps::classInfo() {
    static const platform::ClassInfo info =
        platform::Reflect<powerUps>("powerUps")
            .field("powerLevelText", &powerUps::powerLevelText)
            .field("powerDescriptionText", &powerUps::powerDescriptionText)
            .field("powerUpgradePriceText", &powerUps::powerUpgradePriceText)
            .build();
    return info;
}

const platform::ClassInfo& ShopPowerUpsManager::table() {
    using S = ShopPowerUpsManager;
    static const platform::ClassInfo info = platform::Reflect<S>("ShopPowerUpsManager")
                                                .field("warningText", &S::warningText)
                                                .field("powerUpObject", &S::powerUpObject)
                                                .op("initializePowerUps", &S::initializePowerUps)
                                                .op("timePowerUpButtonFun", &S::timePowerUpButtonFun)
                                                .op("zoomPowerUpButtonFun", &S::zoomPowerUpButtonFun)
                                                .op("hintPowerUpButtonFun", &S::hintPowerUpButtonFun)
                                                .op("autoFillPowerUpButtonFun", &S::autoFillPowerUpButtonFun)
                                                .build();
    return info;
}

// ---- coin packs -----------------------------------------------------------------------------------

void ShopCoinsManager::onStart() {
    // Stops at the shorter list, so five texts with four values fill the first four and leave the
    // last as it was. Every text inside that range must be set, as the pointers are used
    // unchecked.
    for (std::size_t i = 0; i < valueText.size() && i < itemValue.size(); ++i)
        valueText[i]->text = economy::groupedNumber(itemValue[i]) + " Coins";
    for (std::size_t i = 0; i < priceText.size() && i < itemPrice.size(); ++i)
        priceText[i]->text = economy::groupedNumber(itemPrice[i]);
}

void ShopCoinsManager::buyItem(int buttonID) {
    core::clickSound();
    // The sign is tested first, so the casts only see numbers from 0 up. Both lists are tested
    // because their lengths may differ: with four values and three prices, pack 3 is refused.
    if (buttonID < 0 || static_cast<std::size_t>(buttonID) >= itemValue.size() ||
        static_cast<std::size_t>(buttonID) >= itemPrice.size()) {
        platform::debugLog("ShopCoinsManager: no pack " + std::to_string(buttonID));
        return;
    }
    int coins = itemValue[static_cast<std::size_t>(buttonID)];
    int price = itemPrice[static_cast<std::size_t>(buttonID)];
    platform::debugLog("id: " + std::to_string(buttonID) + "/value: " + std::to_string(coins) +
                       "/price: " + std::to_string(price));
    economy::Wallet wallet(engine().events());
    // Tests the gems alone; the coins to be received play no part yet.
    if (!wallet.canAfford(economy::gems(price))) {
        platform::debugLog("Not enough Gems");
        if (warningText)
            warningText->text = std::string(notEnoughGems);
        startRoutine(showWarning());
        return;
    }
    // Gems and coins move as one change, or neither does. The gain is checked here: a pack of
    // 5,000 on a balance of 2,147,483,000 would pass the 32-bit limit, so it is refused with the
    // gems untouched and no cash sound.
    if (wallet.spend(economy::gems(price), economy::coins(coins)))
        core::playSound([](SoundController& s) { s.PlayCashSound(); });
}

platform::Routine ShopCoinsManager::showWarning() {
    return clearWarningLater(warningText);
}

// Only buyItem is listed as an operation; the pack lists and their texts are fields, because the
// component expects them filled before onStart() reads them.
const platform::ClassInfo& ShopCoinsManager::table() {
    using S = ShopCoinsManager;
    static const platform::ClassInfo info = platform::Reflect<S>("ShopCoinsManager")
                                                .field("warningText", &S::warningText)
                                                .field("itemValue", &S::itemValue)
                                                .field("itemPrice", &S::itemPrice)
                                                .field("valueText", &S::valueText)
                                                .field("priceText", &S::priceText)
                                                .op("buyItem", &S::buyItem)
                                                .build();
    return info;
}

} // namespace zarvello
