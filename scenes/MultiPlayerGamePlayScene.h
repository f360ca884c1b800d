#pragma once
namespace platform {
class Scene;
}
namespace zarvello {
// "MultiPlayerGamePlay": one duel, for either hand.
void buildMultiPlayerGamePlayScene(platform::Scene& scene);
} // namespace zarvello
