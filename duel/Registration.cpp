/*
 * Passes four duel classes' reflection tables to the class registry. Each table comes from the
 * class's own static table(), so another class becomes reachable by name only once it is added
 * here.
 */
#include "duel/Registration.h"

#include "duel/MatchSelectionInventory.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerLobbyScript.h"
#include "platform/engine/Reflect.h"

namespace zarvello::duel {

void registerDuel() {
    platform::ClassRegistry::add(MultiplayerBotScript::table());
    platform::ClassRegistry::add(MultiplayerLobbyScript::table());
    platform::ClassRegistry::add(MatchSelectionInventory::table());
    platform::ClassRegistry::add(MultiplayerCountdownTimer::table());
}

} // namespace zarvello::duel
