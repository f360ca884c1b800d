/*
 * Hands seven duel class tables to the class registry in one call. The tables come from static
 * functions, so no component needs to exist beforehand.
 */
#include "duel/Registration.h"

#include "duel/MatchSelectionInventory.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerGameManager.h"
#include "duel/MultiplayerGameplayScript.h"
#include "duel/MultiplayerLobbyScript.h"
#include "platform/engine/Reflect.h"

namespace zarvello::duel {

// Pin and RingTrigger are absent here: they build their tables inside reflection(), which needs an
// object. A class added to this list must offer a static table().
void registerDuel() {
    platform::ClassRegistry::add(MultiplayerBotScript::table());
    platform::ClassRegistry::add(MultiplayerLobbyScript::table());
    platform::ClassRegistry::add(MatchSelectionInventory::table());
    platform::ClassRegistry::add(MultiplayerCountdownTimer::table());
    platform::ClassRegistry::add(MultiplayerGameplayScript::table());
    platform::ClassRegistry::add(MultiplayerGameManager::table());
    platform::ClassRegistry::add(MultiplayerChatMessaging::table());
}

} // namespace zarvello::duel
