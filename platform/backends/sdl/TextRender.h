#pragma once
// Renders a text with the UI font and, glyph by glyph, the colour emoji font for what the UI font
// lacks (a name with a cat or a flag in it): SDL2_ttf has no fallback of its own. A text that the UI
// font covers goes through SDL2_ttf's wrapped rendering unchanged; one with emoji is laid out on one
// line of runs, each emoji scaled from the font's 128 px strike to the line's height. With a
// `fitWidth`, a line wider than it is cut after a whole code point and ends in "…".
// Dependencies: SDL2, SDL2_ttf.

#include <string>

#include "platform/backends/sdl/Fonts.h"
#include "platform/backends/sdl/SdlHandles.h"

namespace platform::sdl {

// `align`: 0 left, 1 centre, 2 right (of wrapped lines). Null when nothing could be drawn.
Surface renderText(Fonts& fonts, const std::string& text, int pixelSize, int wrapWidth, int align,
                   int fitWidth, SDL_Color color);

} // namespace platform::sdl
