#pragma once
// A line or block of text. It catches no pointer hits unless told to, so a label on a button never
// hides the button from the pointer.

#include <string>

#include "platform/ui/Graphic.h"

namespace platform {

// Where content sits inside its rectangle (texts, layout groups).
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// The anchor as fractions of the free space: (0,0) upper left … (1,1) lower right (y down).
inline Vec2 anchorFraction(TextAnchor a) {
    int i = static_cast<int>(a);
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

class Text final : public Graphic {
  public:
    Text() { raycastTarget = false; }

    std::string text;
    int fontSize = 32; // reference-canvas pixels
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true; // wrap at the rectangle's width; false: one line that may overflow
    // With wrap off: a line too long for the rectangle is cut after a whole letter and ends in
    // "…" (names), instead of running past the rectangle.
    bool ellipsis = false;
    std::string font; // font name for the renderer; empty: the default font

    void setText(const std::string& value) { text = value; }

    const ClassInfo& reflection() const override;
};

} // namespace platform
