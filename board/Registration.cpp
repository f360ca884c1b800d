/*
 * Hands the class registry four tables obtained from static table() functions, so no controller
 * object has to exist when this runs.
 */
#include "board/Registration.h"

#include "board/CardsInventory.h"
#include "board/DragHandler.h"
#include "board/GameManager.h"
#include "board/LevelSelection.h"

namespace zarvello::board {

void registerBoard() {
    platform::ClassRegistry::add(GameManager::table());
    platform::ClassRegistry::add(CardsInventory::table());
    platform::ClassRegistry::add(DragHandler::table());
    platform::ClassRegistry::add(LevelManagerScript::table());
}

} // namespace zarvello::board
