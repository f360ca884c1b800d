#pragma once
namespace zarvello::menus {
// Registers the menus' reflection tables with the class registry (reached by name without an
// instance, and their statics saved with ClassRegistry::saveStatics). The app calls it once at
// start-up with the other folders' registrations (app/Game.cpp); tests may call it too.
void registerMenus();
} // namespace zarvello::menus
