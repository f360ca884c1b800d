#pragma once
// The screens of "SinglePlayer" above the board: pause, level completed, level failed and the
// player's profile panel. Each is built inactive and wired into the level controller.

namespace platform {
class Scene;
class GameObject;
} // namespace platform

namespace zarvello {
class GameManager;
}

namespace zarvello::singleplayer {

void screens(platform::Scene& scene, platform::GameObject& root, GameManager& level);

} // namespace zarvello::singleplayer
