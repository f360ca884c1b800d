/*
 * Hands core's reflection tables to the class registry in one call. Most come from their own
 * classes' table functions; the one for ProductInfo is built here, as that struct has no table
 * function.
 */
#include "core/Registration.h"

#include "core/LevelLoader.h"
#include "core/PlayerInfoReflection.h"
#include "core/ProductInfo.h"
#include "core/SoundController.h"
#include "platform/engine/Reflect.h"

namespace zarvello::core {

namespace {
// The product's settings that the app sets at start-up: saved with every other static, shown by
// no table.
const platform::ClassInfo& productInfoStatics() {
    using P = ProductInfo;
    // Built on the first call and kept until the program ends, so a repeated registerCore() passes
    // the same object again. Only the strings that can be assigned are listed; the const ones,
    // such as the scene names, have no state to save. A new assignable setting needs its own line
    // here.
    static const platform::ClassInfo info = platform::Reflect<P>("ProductInfo")
                                                .staticState(&P::RateMeUrl)
                                                .staticState(&P::appID)
                                                .staticState(&P::bannerID)
                                                .staticState(&P::interstitialID)
                                                .staticState(&P::appIDIOS)
                                                .staticState(&P::bannerIDIOS)
                                                .staticState(&P::interstitialIDIOS)
                                                .staticState(&P::videoGameIdAndroid)
                                                .staticState(&P::videoGameIdIOS)
                                                .build();
    return info;
}
} // namespace

void registerCore() {
    platform::ClassRegistry::add(playerInfoReflection());
    platform::ClassRegistry::add(LevelLoader::table());
    platform::ClassRegistry::add(SoundController::table());
    platform::ClassRegistry::add(productInfoStatics());
}

} // namespace zarvello::core
