/*
 * Turns a UTF-8 string into one surface, mixing two fonts when needed. renderText() draws the text
 * whole and, if it is wider than allowed, tries ever shorter starts with an ellipsis. Each attempt
 * goes through renderWhole(), which has runsOf() sort the code points by font: without emoji
 * SDL_ttf wraps and aligns the text itself, otherwise the runs are drawn separately and joined
 * side by side on one line.
 */
#include "platform/backends/sdl/TextRender.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <SDL_ttf.h>

namespace platform::sdl {

namespace {

// One code point and where its bytes are in the text.
struct CodePoint {
    std::uint32_t value;
    std::size_t begin, end;
};

// A byte that cannot start a sequence, or whose sequence would run past the end, becomes a code
// point of its own, so the loop moves on and the ranges cover the whole text.
std::vector<CodePoint> decode(const std::string& text) {
    std::vector<CodePoint> out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80           ? 1
                     : (byte >> 5) == 0x6  ? 2
                     : (byte >> 4) == 0xE  ? 3
                     : (byte >> 3) == 0x1E ? 4
                                           : 1;
        if (i + static_cast<std::size_t>(length) > text.size())
            length = 1;
        // The mask strips the length bits of the first byte: C3 A9 has length 2, C3 & 1F = 3, and
        // 3 << 6 | 29 gives E9, "é".
        std::uint32_t value = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back({value, i, i + static_cast<std::size_t>(length)});
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// What only continues an emoji: the joiner, variation selectors, skin tones, tag characters.
bool continuesEmoji(std::uint32_t c) {
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

struct Run {
    bool emoji;
    std::string text;
};

// The text cut into runs of the UI font and of the emoji font; empty when the UI font covers it.
std::vector<Run> runsOf(const std::string& text, TTF_Font* ui, TTF_Font* emoji) {
    std::vector<Run> runs;
    bool anyEmoji = false;
    for (const CodePoint& c : decode(text)) {
        bool inEmoji = !runs.empty() && runs.back().emoji;
        // A continuation stays in the emoji run even if the UI font has it, as splitting the run
        // would break a joined emoji into its parts. A code point in neither font goes to the UI
        // font.
        bool emojiHere =
            emoji && ((inEmoji && continuesEmoji(c.value)) ||
                      (!TTF_GlyphIsProvided32(ui, c.value) && TTF_GlyphIsProvided32(emoji, c.value)));
        anyEmoji = anyEmoji || emojiHere;
        if (runs.empty() || runs.back().emoji != emojiHere)
            runs.push_back({emojiHere, {}});
        runs.back().text.append(text, c.begin, c.end - c.begin);
    }
    if (!anyEmoji)
        runs.clear();
    return runs;
}

// The whole text, wrapped at `wrapWidth` (0: one line).
Surface renderWhole(Fonts& fonts, const std::string& text, int pixelSize, int wrapWidth, int align,
                    SDL_Color color) {
    TTF_Font* ui = fonts.text(pixelSize);
    if (!ui)
        return nullptr;
    std::vector<Run> runs = runsOf(text, ui, fonts.emoji());
    if (runs.empty()) {
        TTF_SetFontWrappedAlign(ui, align == 1   ? TTF_WRAPPED_ALIGN_CENTER
                                    : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                 : TTF_WRAPPED_ALIGN_LEFT);
        return Surface(TTF_RenderUTF8_Blended_Wrapped(ui, text.c_str(), color,
                                                      static_cast<Uint32>(std::max(wrapWidth, 0))));
    }
    // One line: each run drawn on its own, the emoji scaled to the UI font's line height.
    const int lineHeight = TTF_FontHeight(ui);
    std::vector<Surface> pieces;
    int width = 0;
    for (const Run& run : runs) {
        Surface piece;
        if (run.emoji) {
            Surface glyph = toRgba(Surface(TTF_RenderUTF8_Blended(fonts.emoji(), run.text.c_str(), color)));
            if (glyph && glyph->h > 0) {
                // Multiplied before dividing to keep the proportions in integers: a 136×128 glyph
                // at line height 32 becomes 136 * 32 / 128 = 34 wide.
                int w = std::max(1, glyph->w * lineHeight / glyph->h);
                piece = makeRgbaSurface(w, lineHeight);
                // Copies colour and alpha as they are; blending onto the transparent surface would
                // darken soft edges.
                SDL_SetSurfaceBlendMode(glyph.get(), SDL_BLENDMODE_NONE);
                SDL_BlitScaled(glyph.get(), nullptr, piece.get(), nullptr);
            }
        } else {
            piece = toRgba(Surface(TTF_RenderUTF8_Blended(ui, run.text.c_str(), color)));
        }
        if (piece) {
            width += piece->w;
            pieces.push_back(std::move(piece));
        }
    }
    if (width <= 0)
        return nullptr;
    Surface line = makeRgbaSurface(width, lineHeight);
    int x = 0;
    for (Surface& piece : pieces) {
        // Centres a piece of another height. SDL_BlitSurface may change `at` when it clips, so x
        // advances by the piece's own width.
        SDL_Rect at{x, (lineHeight - piece->h) / 2, piece->w, piece->h};
        SDL_SetSurfaceBlendMode(piece.get(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(piece.get(), nullptr, line.get(), &at);
        x += piece->w;
    }
    return line;
}

} // namespace

Surface renderText(Fonts& fonts, const std::string& text, int pixelSize, int wrapWidth, int align,
                   int fitWidth, SDL_Color color) {
    Surface whole = renderWhole(fonts, text, pixelSize, wrapWidth, align, color);
    if (fitWidth <= 0 || !whole || whole->w <= fitWidth)
        return whole;
    // The longest start of the text that fits with the ellipsis after it (trailing spaces dropped).
    const std::string ellipsis = "\xE2\x80\xA6";
    std::vector<CodePoint> points = decode(text);
    // n is how many code points are kept, from all but the last down to none. For "Anna Lee", n =
    // 5 leaves "Anna " and the space goes, giving "Anna…". Each try is a full render without
    // wrapping.
    for (std::size_t n = points.size(); n-- > 0;) {
        std::string start = text.substr(0, points[n].begin);
        while (!start.empty() && start.back() == ' ')
            start.pop_back();
        Surface cut = renderWhole(fonts, start + ellipsis, pixelSize, 0, align, color);
        if (cut && cut->w <= fitWidth)
            return cut;
    }
    // Reached when not even the ellipsis alone fitted, so this result may be wider than fitWidth.
    return renderWhole(fonts, ellipsis, pixelSize, 0, align, color);
}

} // namespace platform::sdl
