#pragma once
// The game's own pictures as SVG documents, written in code and rasterised by the renderer at the
// size they are shown (so edges stay crisp at any window size). Pure text generation: it needs no
// drawing library and is tested on its own.
//
// Names (after the "svg:" prefix of an art key):
//   cup1…cup5, badge1…badge5 (a cup's badge on its colour, for the hint), slot, card/<id>/h, card/<id>/v,
//   star, starEmpty, coin, gem, button, buttonBlue, buttonRed, buttonGold, buttonOff (disabled), panel,
//   panelDark, progressBar, progressBarGold, progressBarBack, bubble, lock, flag/gb-eng, flag/gb-nir,
//   flag/kosovo, face/<0…27>, animal/<0…5>, emote/<0…11>, circle.
// Stretchable pictures (buttons, panels, bars, bubbles) are laid out for the exact pixel size with
// corners in reference pixels times `pixelsPerRef`; the others keep their aspect and are centred.

#include <string>
#include <string_view>

#include "platform/engine/Math.h"

namespace platform {

// An SVG document of exactly width×height pixels, or empty when the name is unknown.
std::string artSvg(std::string_view name, int width, int height, float pixelsPerRef = 1.0f);

// Where a stretchable picture (panels, buttons, bars) changes: the columns between the first and the
// last `borderX` are all alike, and so are the rows between the first and the last `borderY`; 0: no
// such band in that direction (a gradient runs across it, or the name is not stretchable). The
// renderer rasterises such a picture at its borders plus a few pixels and repeats the middle, which
// gives the same pixels for a fraction of the work (a 1720×560 panel: about 40 ms in the SVG
// rasteriser, under 1 ms this way).
struct ArtStretch {
    int borderX = 0, borderY = 0;
};
ArtStretch artStretch(std::string_view name, int width, int height, float pixelsPerRef = 1.0f);

// The cup's design box (its reference aspect) and the point, as a fraction of that box, where the
// body shows its plain colour (tests read cup colours there).
inline constexpr float cupBoxWidth = 100, cupBoxHeight = 140;
inline constexpr Vec2 cupBodySample{0.5f, 0.845f};

// Where cup `index` (0…4, in the id's order) sits on a card of the given pixel size.
Rect cardCupBox(int index, bool vertical, float width, float height);

} // namespace platform
