#pragma once
namespace zarvello::duel {
// Registers the tables of the duel's classes with static state (the bot record, the lobby's
// controllers, and the duel scene's match controller, board and quick chat) with the class
// registry, so that the driver reaches their static fields and instances by class name. The app calls it once
// at start-up with the other folders' registrations (app/Game.cpp); tests may call it too, any number of
// times.
void registerDuel();
} // namespace zarvello::duel
