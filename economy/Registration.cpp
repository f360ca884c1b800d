/*
 * Adds the class tables of the adverts, free rewards, rate prompt and both shops to the engine's
 * registry; each table is built by its table() call here, if not built before.
 */
#include "economy/Registration.h"

#include "economy/AdsManager.h"
#include "economy/FreePointsScript.h"
#include "economy/RatePopUp.h"
#include "economy/ShopCoinsManager.h"
#include "economy/ShopPowerUpsManager.h"
#include "platform/engine/Reflect.h"

namespace zarvello::economy {

void registerEconomy() {
    platform::ClassRegistry::add(AdsManager::table());
    platform::ClassRegistry::add(FreePointsScript::table());
    platform::ClassRegistry::add(RatePopUp::table());
    platform::ClassRegistry::add(ShopPowerUpsManager::table());
    platform::ClassRegistry::add(ShopCoinsManager::table());
}

} // namespace zarvello::economy
