/*
 * Ties the shared PowerUpBar to the duel by giving it the current MultiplayerGameManager as its
 * board and registering the bar's fields under this class's name.
 */
#include "duel/MultPowerUpsManager.h"

#include "duel/MultiplayerGameManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace zarvello {

PowerUpBoard* MultPowerUpsManager::board() const {
    // Read on every call, so a replaced manager is picked up.
    return MultiplayerGameManager::instance;
}

const platform::ClassInfo& MultPowerUpsManager::reflection() const {
    static const platform::ClassInfo info = [] {
        platform::Reflect<MultPowerUpsManager> r("MultPowerUpsManager");
        powerUpBarFields(r);
        return r.build();
    }();
    return info;
}

} // namespace zarvello
