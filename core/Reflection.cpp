/*
 * Puts the PlayerInfo table into the class registry.
 */
#include "core/Reflection.h"

#include "core/PlayerInfoReflection.h"
#include "platform/engine/Reflect.h"

namespace zarvello {

void registerReflection() {
    platform::ClassRegistry::add(playerInfoReflection());
}

} // namespace zarvello
