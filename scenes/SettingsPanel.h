#pragma once
// The menu's settings panel: music, sound effects, the board's hand, the social account, and the
// avatar picker and nickname editor pages. Built closed under `root`; the menu opens it.

namespace platform {
class Scene;
class GameObject;
} // namespace platform

namespace zarvello::ui {

// Returns the panel's screen "Settings" (inactive); its component is a GameSettingsScript.
platform::GameObject& buildSettingsPanel(platform::Scene& scene, platform::GameObject& root);

} // namespace zarvello::ui
