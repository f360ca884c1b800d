#pragma once
namespace zarvello {
// Registers the tables that are reached by name without an instance ({"static":"PlayerInfo"}) and
// the static records of the game's controllers. The app calls it once at start-up; tests may too.
void registerReflection();
} // namespace zarvello
