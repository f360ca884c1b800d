#pragma once
// A one-time message over whatever scene shows: a panel across the foot of the screen with the text
// and an "OK" button that closes it. It lives among the persistent objects, so the loading screen
// switching to the menu does not take it away; nothing else waits for it.
//
//   zarvello::ui::showNotice(engine, "Progress will not be saved: ...");

#include <string>

namespace platform {
class Engine;
class GameObject;
} // namespace platform

namespace zarvello::ui {

// Builds the notice as the persistent root "/Notice" (its text at "/Notice/Panel/Text", the
// button at "/Notice/Panel/OK") and returns it.
platform::GameObject& showNotice(platform::Engine& engine, const std::string& text);

} // namespace zarvello::ui
