#pragma once
// What one frame draws, in reference-canvas pixels and hierarchy order (depth first, later siblings
// on top), built from the engine's root objects without any drawing library. The renderers walk
// this list; comparing two lists tells whether a frame would look the same as the last one (the
// window then skips drawing and presenting, which keeps an idle menu nearly free).

#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"

namespace platform {

class Engine;
class GameObject;

struct DrawItem {
    enum class Kind { Solid, Picture, Label } kind = Kind::Solid;
    // The rectangle as laid out (after scale), before rotation; rotation turns it about `pivot`.
    Rect rect;
    float rotation = 0; // degrees, clockwise
    Vec2 pivot;
    Color color; // tint including group alpha and button tint
    // Picture.
    SpritePtr sprite;
    Image::Type type = Image::Type::Simple;
    Image::FillMethod fillMethod = Image::FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
    bool preserveAspect = false;
    // Label.
    std::string text;
    float fontSize = 0; // reference pixels, after scale
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool ellipsis = false; // with wrap off: cut to the rectangle's width, ending in "…"
    std::string font;
    // Set below a RectMask: only the part inside `clip` (canvas pixels) is drawn.
    bool clipped = false;
    Rect clip;

    friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

using DrawList = std::vector<DrawItem>;

inline constexpr Rect referenceCanvas{0, 0, 1920, 1080};

// Appends the items of every active root of the engine (active scene, then persistent objects).
void buildDrawList(Engine& engine, DrawList& out);
// Appends the items of one subtree whose parent rect is `parentRect`.
void buildDrawList(const GameObject& root, DrawList& out, const Rect& parentRect = referenceCanvas);

} // namespace platform
