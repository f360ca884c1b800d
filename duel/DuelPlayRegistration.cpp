/*
 * Passes the static tables of three duel scene classes to the class registry, one call each, and
 * keeps no state of its own.
 */
#include "duel/DuelPlayRegistration.h"

#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerGameManager.h"
#include "duel/MultiplayerGameplayScript.h"

namespace zarvello::duel {

void registerDuelPlay() {
    platform::ClassRegistry::add(MultiplayerGameplayScript::table());
    platform::ClassRegistry::add(MultiplayerGameManager::table());
    platform::ClassRegistry::add(MultiplayerChatMessaging::table());
}

} // namespace zarvello::duel
