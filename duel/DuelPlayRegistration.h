#pragma once
namespace zarvello::duel {
// Registers the tables of the duel scene's classes with static state (the match controller, the
// board, quick chat) with the class registry, so that the driver reaches their static fields by
// class name. Safe to call any number of times.
void registerDuelPlay();
} // namespace zarvello::duel
