/*
 * Adds the tables of the settings panel and the screen manager to the class registry by their
 * names.
 */
#include "menus/Registration.h"

#include "menus/GameSettingsScript.h"
#include "menus/ScreenManager.h"
#include "platform/engine/Reflect.h"

namespace zarvello::menus {

void registerMenus() {
    platform::ClassRegistry::add(GameSettingsScript::table());
    platform::ClassRegistry::add(ScreenManager::table());
}

} // namespace zarvello::menus
