/*
 * Draws catalogue pictures to pixel surfaces and checks the pixels themselves, with no stored
 * reference images. Most tests register the art in a sprite library, take sprites from it by name
 * and hand them to a rasteriser with its own fonts. The results are then compared with known
 * colours, with a second way of drawing the same picture, or with one another. Tests that expect
 * log lines install the captured log before they create a rasteriser, since making one can already
 * log.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RenderTestSupport.h"
#include "platform/backends/sdl/ArtRasterizer.h"
#include "platform/render/ArtCatalog.h"
#include "platform/render/ArtSvg.h"
#include "platform/render/CardArt.h"
#include "platform/render/Resample.h"
#include "tests/support/ScratchPath.h"

using namespace platform;

namespace {

// The members depend on one another in this order: the library use comes first, then the fonts,
// then the rasteriser that is given the fonts. Destruction runs in reverse, so nothing outlives
// what it was built on.
struct Rasterizer {
    sdl::LibraryUse library{false};
    sdl::Fonts fonts;
    sdl::ArtRasterizer art{fonts};
    // The sprite is dereferenced, so it must not be null. The scale is fixed at one pixel per
    // reference pixel.
    sdl::Surface draw(const SpritePtr& sprite, int w, int h) { return art.rasterize(*sprite, w, h, 1.0f); }
};

// Counts pixels with alpha above 40 of 255, so faint edges and shadows do not pass for a picture.
// Each comparison adds 0 or 1.
int visiblePixels(const SDL_Surface* s) {
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            n += rendertest::pixel(s, x, y)[3] > 40;
    return n;
}

// Reads a card back from its picture: one sample for each of the five cups, each turned into the
// letter of the nearest cup colour. The result has the form of a card id and can be compared with
// one directly.
std::string readCupOrder(const SDL_Surface* card, bool vertical) {
    std::string order;
    for (int k = 0; k < 5; ++k) {
        // The box is computed for the surface's real size, and the sample point is a fraction of
        // that box, so the same code reads both orientations.
        Rect box = cardCupBox(k, vertical, static_cast<float>(card->w), static_cast<float>(card->h));
        int x = static_cast<int>(box.x + box.w * cupBodySample.x),
            y = static_cast<int>(box.y + box.h * cupBodySample.y);
        order += rendertest::nearestCup(rendertest::pixel(card, x, y));
    }
    return order;
}

} // namespace

// The picture is made from the id: the cups' colours, read back from the pixels, give the id again.
TEST(Art, CardPictureShowsTheIdsCupsInOrderForBothOrientations) {
    Rasterizer r;
    SpriteLibrary library;
    for (auto [id, ignored] : defaultDeck(12))
        for (bool vertical : {false, true}) {
            auto sprite = cardSprite(library, id, vertical);
            ASSERT_NE(sprite, nullptr);
            // The two sides swap with the orientation, so the card is drawn at its own proportions
            // and the sample points fall on the cups.
            int w = vertical ? cardShortSide : cardLongSide, h = vertical ? cardLongSide : cardShortSide;
            auto surface = r.draw(sprite, w, h);
            ASSERT_NE(surface, nullptr) << id;
            EXPECT_EQ(readCupOrder(surface.get(), vertical), id)
                << (vertical ? "vertical " : "horizontal ") << id;
        }
}

TEST(Art, EveryCatalogueNameRasterisesToVisiblePixels) {
    Rasterizer r;
    SpriteLibrary library;
    ArtCatalogDef def;
    def.deckSize = 4;
    registerArt(library, def);
    std::vector<std::string> names = {"cup1",
                                      "cup2",
                                      "cup3",
                                      "cup4",
                                      "cup5",
                                      "slot",
                                      "star",
                                      "starEmpty",
                                      "coin",
                                      "gem",
                                      "lock",
                                      "button",
                                      "buttonBlue",
                                      "buttonOff",
                                      "badge1",
                                      "badge3",
                                      "badge5",
                                      "panel",
                                      "panelDark",
                                      "progressBar",
                                      "progressBarGold",
                                      "progressBarBack",
                                      "bubble",
                                      "flag/gb-eng",
                                      "flag/gb-nir",
                                      "flag/kosovo",
                                      "flag/fr",
                                      "flag/gb-sct",
                                      "flag/gb-wls"};
    // Avatar and emote names come from the counts, so a new entry is tested without a change here.
    for (int i = 0; i < playerAvatarCount; ++i)
        names.push_back(playerAvatarName(i));
    for (int i = 0; i < opponentAvatarCount; ++i)
        names.push_back(opponentAvatarName(i));
    for (int i = 0; i < emoteCount; ++i)
        names.push_back(emoteName(i));
    for (const std::string& name : names) {
        auto sprite = library.get(name);
        // Just plain flag names may be missing: "flag/fr" is skipped when absent, while
        // "flag/gb-eng" has a hyphen and must be there on every machine.
        if (!sprite && name.rfind("flag/", 0) == 0 && name.find('-') == std::string::npos)
            continue; // flag package missing; covered by the flag tests
        ASSERT_NE(sprite, nullptr) << name;
        auto surface = r.draw(sprite, 96, 72);
        ASSERT_NE(surface, nullptr) << name;
        EXPECT_EQ(surface->w, 96);
        EXPECT_EQ(surface->h, 72);
        // More than a tenth of the picture must show: over 691 of 6912 pixels.
        EXPECT_GT(visiblePixels(surface.get()), 96 * 72 / 10) << name;
    }
}

TEST(Art, FlagsKeepTheirColoursWhenScaled) {
    Rasterizer r;
    SpriteLibrary library;
    registerArt(library, {});
    // A point given as fractions of the width and height, with the colour expected there as
    // 0xRRGGBB.
    struct Probe {
        const char* name;
        float x, y;
        std::uint32_t rgb;
    };
    std::vector<Probe> probes = {{"flag/gb-eng", 0.5f, 0.5f, 0xCE1124},
                                 {"flag/gb-eng", 0.1f, 0.1f, 0xFFFFFF},
                                 {"flag/kosovo", 0.05f, 0.9f, 0x244AA5}};
    // The French flag is probed just where the library has it. The others are needed in every run.
    if (library.contains("flag/fr"))
        probes.insert(probes.end(), {{"flag/fr", 0.1f, 0.5f, 0x002395}, {"flag/fr", 0.9f, 0.5f, 0xED2939}});
    for (const Probe& p : probes) {
        auto surface = r.draw(library.get(p.name), 64, 48);
        ASSERT_NE(surface, nullptr) << p.name;
        // Scaling by 63 and 47, the last column and row, keeps the point inside the 64x48 surface.
        // The centre, 0.5 and 0.5, becomes pixel 31,23.
        auto px = rendertest::pixel(surface.get(), static_cast<int>(p.x * 63), static_cast<int>(p.y * 47));
        // The colour is split into its bytes: 0xCE1124 gives 206, 17 and 36. The margin of 40
        // leaves room for scaling and blending.
        EXPECT_NEAR(px[0], int(p.rgb >> 16), 40) << p.name;
        EXPECT_NEAR(px[1], int((p.rgb >> 8) & 0xff), 40) << p.name;
        EXPECT_NEAR(px[2], int(p.rgb & 0xff), 40) << p.name;
    }
}

// Without the emoji font the avatars are drawn faces, still distinct from one another.
TEST(Art, AvatarsFallBackToDrawnFacesWithoutTheEmojiFont) {
    rendertest::CapturedLog captured;
    // The variable must be set before the rasteriser is made, as the missing font is expected in
    // the log right after. It is cleared at once so that later tests look for the font as usual.
    setenv("ZV_EMOJI_FONT", "/nonexistent/emoji.ttf", 1);
    Rasterizer r;
    unsetenv("ZV_EMOJI_FONT");
    EXPECT_TRUE(captured.log.contains("no colour emoji font"));
    SpriteLibrary library;
    registerArt(library, {});
    std::vector<std::vector<std::uint8_t>> seen;
    for (int i = 0; i < opponentAvatarCount; ++i) {
        auto surface = r.draw(library.get(opponentAvatarName(i)), 48, 48);
        ASSERT_NE(surface, nullptr);
        // A face must fill more than half of its tile: over 1152 of 2304 pixels.
        EXPECT_GT(visiblePixels(surface.get()), 48 * 48 / 2);
        auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
        // Whole rows are copied, the pitch included, because the surface is gone after this pass
        // while its pixels are compared with those of each later avatar.
        std::vector<std::uint8_t> copy(bytes, bytes + surface->pitch * surface->h);
        for (const auto& other : seen)
            EXPECT_NE(copy, other) << "avatar " << i << " looks like an earlier one";
        seen.push_back(std::move(copy));
    }
}

TEST(Art, ResamplingAveragesOnPremultipliedAlpha) {
    // A red opaque pixel beside a transparent black one: the average is half-transparent red,
    // not a darkened red.
    const std::uint8_t source[8] = {255, 0, 0, 255, 0, 0, 0, 0};
    // Alpha averages to about 128. Red is weighted by alpha, so the transparent pixel adds nothing
    // and red stays 255; a plain average would give about 128.
    auto half = resampleRgba(source, 2, 1, 8, 1, 1);
    ASSERT_EQ(half.size(), 4u);
    EXPECT_EQ(half[0], 255);
    EXPECT_EQ(half[1], 0);
    EXPECT_NEAR(half[3], 128, 1);
    // Growing keeps the ends' colours.
    const std::uint8_t ramp[8] = {0, 0, 0, 255, 200, 200, 200, 255};
    auto grown = resampleRgba(ramp, 2, 1, 8, 8, 1);
    EXPECT_EQ(grown[0], 0);
    // Index 28 is the red byte of the last of the eight pixels.
    EXPECT_EQ(grown[7 * 4], 200);
    // A target width of zero gives an empty result.
    EXPECT_TRUE(resampleRgba(ramp, 2, 1, 8, 0, 5).empty());
}

// Large panels, buttons and bars are rasterised at their borders with the middle repeated. Made so,
// they must show the same pixels as the whole picture rasterised at once, at the sizes and window
// scales the game uses (1280×720: 2/3 of a reference pixel; 2560×1440: 4/3): a border too thin
// would repeat a corner's curve along the middle or cut the outline.
TEST(Art, StretchablePicturesMatchTheirWholeRasterisation) {
    Rasterizer r;
    struct Case {
        const char* name;
        int width, height;
        float pixelsPerRef;
    };
    // The scaled sizes follow from the reference sizes by rounding: the 1720x560 panel becomes
    // 1147x373 at 2/3 and 2293x747 at 4/3, and the 320x112 button becomes 213x75 and 427x149.
    const Case cases[] = {{"panel", 1720, 560, 1.0f},          {"panelDark", 1664, 170, 1.0f},
                          {"panel", 1147, 373, 2 / 3.0f},      {"panel", 2293, 747, 4 / 3.0f},
                          {"panelDark", 700, 60, 1.0f},        {"buttonGold", 320, 112, 1.0f},
                          {"buttonBlue", 427, 149, 4 / 3.0f},  {"button", 213, 75, 2 / 3.0f},
                          {"progressBarBack", 1640, 36, 1.0f}, {"progressBarGold", 900, 24, 2 / 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        ArtStretch stretch = artStretch(c.name, c.width, c.height, c.pixelsPerRef);
        // Without a border there would be no repeated middle, and the comparison below would prove
        // nothing about it.
        EXPECT_GT(stretch.borderX, 0);
        Sprite sprite;
        sprite.artKey = std::string("svg:") + c.name;
        auto made = r.art.rasterize(sprite, c.width, c.height, c.pixelsPerRef);
        std::string document = artSvg(c.name, c.width, c.height, c.pixelsPerRef);
        // SDL reads straight from the string's memory without a copy, so the document must stay
        // alive and unchanged until the source is closed.
        SDL_RWops* source = SDL_RWFromConstMem(document.data(), static_cast<int>(document.size()));
        sdl::Surface whole = sdl::toRgba(sdl::Surface(IMG_LoadSizedSVG_RW(source, c.width, c.height)));
        // IMG_LoadSizedSVG_RW leaves its source open, so it is closed here.
        SDL_RWclose(source);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(whole, nullptr);
        ASSERT_EQ(made->w, whole->w);
        ASSERT_EQ(made->h, whole->h);
        // Just the worst pixel is kept and reported with its place. One check per pixel would
        // flood the output, with 963200 pixels in the largest 1.0 panel alone.
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                auto a = rendertest::pixel(made.get(), x, y), b = rendertest::pixel(whole.get(), x, y);
                // Colour counts as much as it shows (premultiplied), so an invisible pixel's colour
                // does not matter.
                int difference = std::abs(a[3] - b[3]);
                // For two opaque pixels this is the plain difference: 200 against 190 gives 2550 /
                // 255 = 10. The largest of the alpha and colour differences counts.
                for (int k = 0; k < 3; ++k)
                    difference = std::max(difference, std::abs(a[k] * a[3] - b[k] * b[3]) / 255);
                if (difference > worst)
                    worst = difference, worstX = x, worstY = y;
            }
        EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
    }
}

// The flags of one frame are decoded together on several threads: each gets the same thumbnail as
// when decoded alone, and a file that is no PNG is logged once and shown as no flag, as alone.
TEST(Art, FlagsDecodedTogetherMatchFlagsDecodedAlone) {
    const std::string directory = "/usr/share/iso-flags-png-320x240";
    std::vector<std::string> keys;
    for (const char* code : {"ad", "ae", "af", "ag", "br", "ca", "de", "fr", "jp", "za"})
        if (std::filesystem::exists(directory + "/" + code + ".png"))
            keys.push_back("flag:" + directory + "/" + code + ".png");
    // With fewer than two real flags there is nothing to decode together, so the test is skipped.
    if (keys.size() < 2)
        GTEST_SKIP() << "iso-flags-png-320x240 is not installed";
    const std::string broken = zvtest::scratchPath("broken-flag.png");
    {
        std::ofstream out(broken, std::ios::binary);
        // The file starts with the PNG signature but has no image behind it, so a look at the
        // first bytes alone would accept it. The block closes the stream before anything reads the
        // file.
        out << "\x89PNG\r\n\x1a\n not really";
    }
    keys.push_back("flag:" + broken);
    keys.push_back(keys.front()); // twice in one frame

    rendertest::CapturedLog captured;
    Rasterizer together, alone;
    // The views point into the strings of keys, so keys must not change from here on. That is why
    // the broken and the repeated entry were added before.
    std::vector<std::string_view> views(keys.begin(), keys.end());
    // Just one rasteriser gets its flags in advance; the other decodes each when it is first
    // drawn.
    together.art.prepareFlags(views);
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        Sprite sprite;
        sprite.artKey = key;
        auto a = together.art.rasterize(sprite, 108, 90, 1.0f);
        auto b = alone.art.rasterize(sprite, 108, 90, 1.0f);
        if (key == "flag:" + broken) {
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Rows are compared one at a time because the two surfaces may have different pitches. The
        // 432 bytes are the 108 visible pixels, without any padding.
        for (int y = 0; y < 90; ++y)
            ASSERT_EQ(std::memcmp(static_cast<const std::uint8_t*>(a->pixels) + y * a->pitch,
                                  static_cast<const std::uint8_t*>(b->pixels) + y * b->pitch, 108 * 4),
                      0)
                << "row " << y;
    }
    int brokenLines = 0;
    // One line comes from preparing the flags together and one from the other rasteriser's own
    // attempt. Drawing the prepared broken flag must not add a third.
    for (const auto& line : captured.log.lines())
        brokenLines += line.find(broken) != std::string::npos;
    EXPECT_EQ(brokenLines, 2) << "once for each rasteriser, never again when drawn";
    std::filesystem::remove(broken);
    // The totals must agree as well, so preparing a flag that is listed twice must not count it
    // twice.
    EXPECT_EQ(together.art.baseBytes(), alone.art.baseBytes());
}
