#pragma once
namespace zarvello::board {
// Registers the tables of the board's controllers with static state (GameManager, CardsInventory,
// DragHandler, LevelManagerScript) with the class registry, so that the driver can read their
// static flags and instances by class name. The app calls it once at start-up, with the other
// folders' registrations (app/Game.cpp); tests may call it too, any number of times.
void registerBoard();
} // namespace zarvello::board
