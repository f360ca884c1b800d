#pragma once
namespace zarvello::board {
// Adds the tables of the board's controllers with static state (GameManager, CardsInventory,
// DragHandler, LevelManagerScript) to the class registry, so that the driver can read their static
// flags and instances by class name. Call once at start-up, next to registerReflection().
void registerBoardReflection();
} // namespace zarvello::board
