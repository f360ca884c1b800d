/*
 * Turns the small definition structs into live scene objects: image and text create a child under
 * the given parent, set its rect and return the component they added. Button stacks on both, then
 * adds a ButtonLook wired to the parts just made. ButtonLook compares the button's state with the
 * look last shown and repaints when they differ.
 */
#include "scenes/Widgets.h"

#include "platform/engine/Reflect.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace zarvello::ui {

platform::RectTransform at(float x, float y, float w, float h) {
    return platform::RectTransform::fixed(x, y, w, h, {0, 0}, {0, 0});
}

platform::RectTransform centred(float w, float h, float dx, float dy) {
    // The halves tie the rect's middle to the parent's middle, so dx and dy move the centre: 900
    // wide with dx 0 in a 1920 parent spans x 510 to 1410.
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
    platform::Text* label = nullptr;
    if (!def.label.empty())
        label = &text(scene, face.gameObject(),
                      {.name = "Text", .text = def.label, .fontSize = def.fontSize, .color = def.labelColor});
    auto& look = face.gameObject().addComponent<ButtonLook>();
    look.button = &b;
    look.face = &face;
    look.label = label;
    // Readable through reflection; refresh restores the face from m_normal, so changing this field
    // later does not change the picture.
    look.sprite = def.sprite;
    look.faceColor = def.color;
    look.labelColor = def.labelColor;
    return b;
}

void ButtonLook::refresh() {
    if (!button || !face)
        return;
    bool off = !button->interactable;
    if (off == m_off)
        return;
    m_off = off;
    if (off) {
        // Remembers the picture at the moment of greying. The early return above keeps this to the
        // change itself: a second pass while still off would save the grey sprite, and the button
        // would stay grey when enabled again.
        m_normal = face->sprite;
        face->setSpriteByName(offSprite);
        face->color = platform::colors::white;
        if (label)
            label->color = offLabel;
    } else {
        face->sprite = m_normal;
        // The colour comes from the field, not from what was shown before, so a tint set directly
        // on the face is lost after one off and on.
        face->color = faceColor;
        if (label)
            label->color = labelColor;
    }
}

const platform::ClassInfo& ButtonLook::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<ButtonLook>("ButtonLook")
                                                .field("sprite", &ButtonLook::sprite)
                                                .op("shownOff", &ButtonLook::shownOff)
                                                .build();
    return info;
}

platform::Image& dimLayer(platform::Scene& scene, platform::GameObject& parent) {
    return image(scene, parent,
                 {.name = "Dim",
                  .rect = at(0, 0, 1920, 1080),
                  .color = platform::Color::rgb(0x000000, 0.6f),
                  .raycastTarget = true});
}

platform::GameObject& canvas(platform::Scene& scene) {
    auto& c = scene.create("Canvas");
    c.rect = at(0, 0, 1920, 1080);
    return c;
}

} // namespace zarvello::ui
