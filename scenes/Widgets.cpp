#include "scenes/Widgets.h"

#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace zarvello::ui {

platform::RectTransform at(float x, float y, float w, float h) {
    return platform::RectTransform::fixed(x, y, w, h, {0, 0}, {0, 0});
}

platform::RectTransform centred(float w, float h, float dx, float dy) {
    return platform::RectTransform::fixed(dx, dy, w, h, {0.5f, 0.5f}, {0.5f, 0.5f});
}

platform::Image& image(platform::Scene& scene, platform::GameObject& parent, const ImageDef& def) {
    auto& object = scene.create(def.name, &parent);
    object.rect = def.rect;
    auto& img = object.addComponent<platform::Image>();
    if (!def.sprite.empty())
        img.setSpriteByName(def.sprite);
    img.color = def.color;
    img.raycastTarget = def.raycastTarget;
    return img;
}

platform::Text& text(platform::Scene& scene, platform::GameObject& parent, const TextDef& def) {
    auto& object = scene.create(def.name, &parent);
    object.rect = def.rect;
    auto& t = object.addComponent<platform::Text>();
    t.text = def.text;
    t.fontSize = def.fontSize;
    t.color = def.color;
    t.alignment = def.alignment;
    t.bold = def.bold;
    return t;
}

platform::Button& button(platform::Scene& scene, platform::GameObject& parent, const ButtonDef& def) {
    auto& face = image(scene, parent,
                       {.name = def.name,
                        .rect = def.rect,
                        .sprite = def.sprite,
                        .color = def.color,
                        .raycastTarget = true});
    auto& b = face.gameObject().addComponent<platform::Button>();
    if (!def.label.empty())
        text(scene, face.gameObject(),
             {.name = "Text", .text = def.label, .fontSize = def.fontSize, .color = def.labelColor});
    return b;
}

platform::GameObject& canvas(platform::Scene& scene) {
    auto& c = scene.create("Canvas");
    c.rect = at(0, 0, 1920, 1080);
    return c;
}

} // namespace zarvello::ui
