#pragma once
namespace zarvello::economy {
// Registers the tables of the economy's classes with static state (the advert coordinator, the free
// rewards, the rate prompt, the shops), so that the driver reaches their static fields and
// instances by class name. The app calls it once at start-up (app/Game.cpp); tests may call it too.
void registerEconomy();
} // namespace zarvello::economy
