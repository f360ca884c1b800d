#pragma once
// Builder helpers: small definitions with defaults, so scene builders read like a layout.
//
//   auto& bar = image(scene, panel, {.name = "Bar", .rect = at(660, 900, 600, 40), .sprite = "progressBar"});
//
// Rects are reference-canvas pixels (1920×1080) relative to the parent's top-left corner.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"

namespace platform {
class Scene;
class Image;
class Button;
class Component;
} // namespace platform

namespace zarvello::ui {

// The house palette (docs/look.md).
namespace palette {
inline constexpr platform::Color night = platform::Color::rgb(0x1d2b53);
inline constexpr platform::Color deep = platform::Color::rgb(0x27356b);
inline constexpr platform::Color panel = platform::Color::rgb(0xfff4e0);
inline constexpr platform::Color accent = platform::Color::rgb(0xffb627);
inline constexpr platform::Color mint = platform::Color::rgb(0x3ddc97);
inline constexpr platform::Color coral = platform::Color::rgb(0xff595e);
inline constexpr platform::Color ink = platform::Color::rgb(0x22223b);
inline constexpr platform::Color white = platform::Color::rgb(0xffffff);
// Text on gold and on the disabled grey: the ink of the art palette (platform/render/Palette.h).
inline constexpr platform::Color goldInk = platform::Color::rgb(0x3A2E2A);
} // namespace palette

// Gives a button the one disabled look of the game: while it is not interactable its face is the
// grey "buttonOff" and its label ink, whatever its colours when pressable. Checked after every
// frame's steps, so a handler that spends a power-up greys it before the frame is drawn.
class ButtonLook final : public platform::Component {
  public:
    static constexpr const char* offSprite = "buttonOff";
    static constexpr platform::Color offLabel = palette::goldInk;

    platform::Button* button = nullptr;
    platform::Image* face = nullptr;
    platform::Text* label = nullptr; // may be null
    std::string sprite;              // the face when pressable
    platform::Color faceColor = platform::colors::white;
    platform::Color labelColor = platform::colors::white;

    void onEnable() override { refresh(); }
    void lateUpdate() override { refresh(); }
    void refresh();
    bool shownOff() const { return m_off; }
    const platform::ClassInfo& reflection() const override;

  private:
    bool m_off = false;
    platform::SpritePtr m_normal;
};

// A rect at (x, y) of size (w, h) from the parent's top-left corner.
platform::RectTransform at(float x, float y, float w, float h);
// A rect of size (w, h) centred in the parent, moved by (dx, dy).
platform::RectTransform centred(float w, float h, float dx = 0, float dy = 0);

struct ImageDef {
    std::string name = "Image";
    platform::RectTransform rect = platform::RectTransform::stretch();
    std::string sprite{}; // empty: a plain colour
    platform::Color color = platform::colors::white;
    bool raycastTarget = false;
};
platform::Image& image(platform::Scene& scene, platform::GameObject& parent, const ImageDef& def);

struct TextDef {
    std::string name = "Text";
    platform::RectTransform rect = platform::RectTransform::stretch();
    std::string text{};
    int fontSize = 40;
    platform::Color color = palette::ink;
    platform::TextAnchor alignment = platform::TextAnchor::MiddleCenter;
    bool bold = true;
};
platform::Text& text(platform::Scene& scene, platform::GameObject& parent, const TextDef& def);

struct ButtonDef {
    std::string name = "Button";
    platform::RectTransform rect = at(0, 0, 320, 110);
    std::string label{};
    std::string sprite = "buttonGold"; // "button" (green), "buttonBlue", "buttonRed", "buttonGold"
    platform::Color color = platform::colors::white;
    platform::Color labelColor = palette::ink;
    int fontSize = 44;
};
// A button with an image and a label child named "Text". Bind it with onClick.addCall(...).
platform::Button& button(platform::Scene& scene, platform::GameObject& parent, const ButtonDef& def);

// A full-screen dimmed layer that catches the pointer, behind a modal panel.
platform::Image& dimLayer(platform::Scene& scene, platform::GameObject& parent);

// The canvas root every scene draws under (1920×1080).
platform::GameObject& canvas(platform::Scene& scene);

} // namespace zarvello::ui
