#pragma once
namespace zarvello::duel {
// Registers the tables of the duel's classes with static state (the bot record and, with the
// lobby and duel scenes, their controllers) with the class registry, so that the driver reaches
// their static fields and instances by class name. The app calls it once at start-up with the
// other folders' registrations (app/Game.cpp); tests may call it too, any number of times.
void registerDuel();
} // namespace zarvello::duel
