#pragma once
// A line that tells a new player what to do, once: it shows until the player has done it (its
// condition holds, or finish() is called), and never again on this profile after that (the
// preference `key` is then 1).
//
//   auto& hint = ui::oneTimeHint(scene, parent, {.key = "HintFirstDrop", .text = "Drag…", .rect = …});
//   hint.isDone = [&deck] { return !deck.inventoryText->text.empty(); };

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace platform {
class Scene;
class Text;
} // namespace platform

namespace zarvello::ui {

class OneTimeHint final : public platform::Component {
  public:
    std::string key;                // preference key: 1 once the hint has been followed
    platform::Text* line = nullptr; // the hint, on its own object
    std::function<bool()> isDone;   // optional: checked after every frame's steps
    // Optional: while it holds, the line is not drawn (something else needs its place for a
    // while); the hint stays until it is done.
    std::function<bool()> makesWay;

    void onStart() override;
    void lateUpdate() override;
    // The player did what the hint says: it goes, for good.
    void finish();
    const platform::ClassInfo& reflection() const override;
};

struct OneTimeHintDef {
    std::string key;
    std::string text;
    platform::RectTransform rect;
    int fontSize = 40;
};

// The hint's line under `parent`, with its component on the same object.
OneTimeHint& oneTimeHint(platform::Scene& scene, platform::GameObject& parent, const OneTimeHintDef& def);

} // namespace zarvello::ui
