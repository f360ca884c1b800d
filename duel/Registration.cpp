#include "duel/Registration.h"

#include "duel/MultiplayerBotScript.h"
#include "platform/engine/Reflect.h"

namespace zarvello::duel {

void registerDuel() {
    platform::ClassRegistry::add(MultiplayerBotScript::table());
}

} // namespace zarvello::duel
