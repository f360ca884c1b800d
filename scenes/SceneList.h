#pragma once
#include <vector>

#include "platform/engine/Scene.h"

namespace zarvello {
// The build list: "SplashScene" 0, "MenuScene" 1, "SinglePlayer" 2, "MultiPlayerLobby" 3,
// "MultiPlayerGamePlay" 4.
std::vector<platform::SceneEntry> buildList();

void buildSplashScene(platform::Scene& scene);
void buildMenuScene(platform::Scene& scene);
} // namespace zarvello
