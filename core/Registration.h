#pragma once
namespace zarvello::core {
// Registers core's reflection tables with the class registry: those reached by name without an
// instance ({"static":"PlayerInfo"}). The app calls it once at start-up, with the other folders'
// registrations (app/Game.cpp); tests may call it too, any number of times.
void registerCore();
} // namespace zarvello::core
