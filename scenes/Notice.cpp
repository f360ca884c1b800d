/*
 * Builds a message panel near the foot of the 1920 by 1080 canvas in the engine's persistent scene
 * and returns its root, already showing. Pressing OK destroys that root, and the panel, text and
 * button under it go with it.
 */
#include "scenes/Notice.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "scenes/Widgets.h"

namespace zarvello::ui {

platform::GameObject& showNotice(platform::Engine& engine, const std::string& message) {
    platform::Scene& scene = engine.scenes().persistent();
    auto& root = scene.create("Notice");
    root.rect = at(0, 0, 1920, 1080);
    auto& panel = image(scene, root,
                        {.name = "Panel",
                         .rect = at(210, 886, 1500, 170),
                         .sprite = "panel",
                         .color = palette::panel,
                         .raycastTarget = true});
    text(scene, panel.gameObject(),
         {.name = "Text",
          .rect = at(40, 15, 1180, 140),
          .text = message,
          .fontSize = 30,
          .color = palette::ink,
          .alignment = platform::TextAnchor::MiddleLeft});
    auto& ok = button(scene, panel.gameObject(),
                      {.name = "OK", .rect = at(1250, 35, 210, 100), .label = "OK", .fontSize = 40});
    // The listener keeps a Ref, not the bare reference, so a press that comes after the root is
    // gone gets null and does nothing.
    platform::Ref<platform::GameObject> notice(&root);
    ok.onClick.addListener([notice] {
        if (platform::GameObject* object = notice.get())
            object->destroy();
    });
    return root;
}

} // namespace zarvello::ui
