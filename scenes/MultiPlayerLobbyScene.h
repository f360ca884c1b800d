#pragma once
namespace platform {
class Scene;
}
namespace zarvello {
// "MultiPlayerLobby": the stake choice, the waiting view with both profile cards, the coin counters
// and the prize, the start countdown, and the connecting and reconnect panels.
void buildMultiPlayerLobbyScene(platform::Scene& scene);
} // namespace zarvello
