#pragma once
namespace platform {
class Scene;
class GameObject;
} // namespace platform
namespace zarvello {
// "SinglePlayer": one single-player level.
void buildSinglePlayerScene(platform::Scene& scene);
// Preference key, 1 once the player has dropped a first cup on a table: the first level's hint
// ("Drag the cups into the order the card shows") then never shows again.
inline constexpr const char* firstDropHintKey = "HintFirstDrop";
// The level-selection page inside the menu: a paged strip of level buttons under parent.
// Returns the page's root object (inactive until the menu opens it).
platform::GameObject& buildLevelSelectionPage(platform::Scene& scene, platform::GameObject& parent);
} // namespace zarvello
