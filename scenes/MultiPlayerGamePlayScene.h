#pragma once
namespace platform {
class Scene;
}
namespace zarvello {
// "MultiPlayerGamePlay": one duel, for either hand.
void buildMultiPlayerGamePlayScene(platform::Scene& scene);
// Preference key, 1 once the player has pressed BUZZ! in a duel: the first duel's hint then never
// shows again.
inline constexpr const char* firstBuzzHintKey = "HintFirstBuzz";
} // namespace zarvello
