// Texts with emoji: what the UI font lacks is drawn from the colour emoji font, glyph by glyph, so
// a name with a cat in it shows the cat and not an empty box; a text without emoji is drawn as
// before. Drawn in white, any strongly coloured pixel can only come from an emoji.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/backends/sdl/TextRender.h"

using namespace platform;

namespace {

// Opaque pixels whose channels differ widely: colour, which white text never has.
int colouredPixels(SDL_Surface* surface) {
    int count = 0;
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                           y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], surface->format, &r, &g, &b, &a);
            if (a > 128 && std::max({r, g, b}) - std::min({r, g, b}) > 60)
                ++count;
        }
    }
    SDL_UnlockSurface(surface);
    return count;
}

} // namespace

TEST(TextRender, EmojiInATextComeFromTheEmojiFontAndPlainTextIsUnchanged) {
    sdl::LibraryUse libraries{false};
    ASSERT_TRUE(libraries.ok()) << libraries.error();
    sdl::Fonts fonts;
    ASSERT_NE(fonts.text(44), nullptr);
    if (!fonts.emoji())
        GTEST_SKIP() << "no colour emoji font on this machine (fonts-noto-color-emoji)";
    const SDL_Color white{255, 255, 255, 255};
    struct Case {
        const char* text;
        bool hasEmoji;
    };
    const Case cases[] = {
        {"Ada", false},
        {"Ada \xF0\x9F\x90\xB1", true},                // a cat after the name
        {"\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD Bo", true}, // a woman with a skin tone first
        {"Zo\xC3\xAB", false},                         // a diaeresis, which the UI font has
    };
    int plainWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sdl::Surface shown = sdl::toRgba(sdl::renderText(fonts, c.text, 44, 0, 0, 0, white));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(colouredPixels(shown.get()) > 50, c.hasEmoji);
        if (std::string(c.text) == "Ada")
            plainWidth = shown->w;
        if (std::string(c.text) == "Ada \xF0\x9F\x90\xB1") {
            EXPECT_GT(shown->w, plainWidth + 30) << "the cat takes room of its own";
            EXPECT_LE(shown->h, fonts.text(44) ? TTF_FontHeight(fonts.text(44)) : 0)
                << "on one line of the text's height";
        }
    }
}

// A line with an ellipsis fits its width, cut after a whole letter; a line that fits is untouched.
TEST(TextRender, ALineTooLongForItsWidthIsCutWithAnEllipsis) {
    sdl::LibraryUse libraries{false};
    ASSERT_TRUE(libraries.ok()) << libraries.error();
    sdl::Fonts fonts;
    ASSERT_NE(fonts.text(44), nullptr);
    const SDL_Color white{255, 255, 255, 255};
    struct Case {
        const char* text;
        int fit;
    };
    const Case cases[] = {
        {"Bartholomew Featherstonehaugh", 300},
        {"Ada", 300},
        {"WWWWWWWWWWWWWWWW", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sdl::Surface whole = sdl::renderText(fonts, c.text, 44, 0, 0, 0, white);
        sdl::Surface fitted = sdl::renderText(fonts, c.text, 44, 0, 0, c.fit, white);
        ASSERT_TRUE(whole && fitted);
        if (whole->w <= c.fit) {
            EXPECT_EQ(fitted->w, whole->w) << "a line that fits is drawn as it is";
        } else {
            EXPECT_LE(fitted->w, c.fit);
            EXPECT_GT(fitted->w, c.fit / 2) << "as much of the name as fits";
        }
    }
}
