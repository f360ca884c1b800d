#pragma once
namespace platform {
class SceneManager;
}
namespace zarvello::scenes {
// Gives the scene manager the game's build list (scenes/SceneList.cpp: one builder per scene).
// The app calls it once at start-up, with the other folders' registrations (app/Game.cpp).
void registerScenes(platform::SceneManager& scenes);
} // namespace zarvello::scenes
