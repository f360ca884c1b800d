// The texture cache makes one texture per shown size of a picture: a picture drawn at two sizes in
// every frame must get both, not one stretched to the other.
#include <gtest/gtest.h>

#include "platform/backends/sdl/TextureCache.h"
#include "platform/render/ArtCatalog.h"

using namespace platform;

namespace {

struct SoftwareCache {
    sdl::LibraryUse libraries{false};
    sdl::Surface target = sdl::makeRgbaSurface(64, 64);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target.get());
    sdl::Fonts fonts;
    sdl::TextureCache cache{renderer, fonts};
    ~SoftwareCache() {
        cache.clear();
        SDL_DestroyRenderer(renderer);
    }
};

struct Size {
    int w, h;
};

} // namespace

TEST(TextureCache, APictureShownAtSeveralSizesEachFrameGetsATextureOfEverySize) {
    // Pause (126×126) and Time (280×120) share "buttonBlue"; the tray and the target pill share
    // "panelDark"; a card is shown small and zoomed. Each table row is drawn in that order per frame.
    struct Case {
        const char* sprite;
        std::vector<Size> sizes;
    };
    const Case cases[] = {
        {"buttonBlue", {{126, 126}, {280, 120}}},
        {"panelDark", {{190, 900}, {320, 100}, {256, 330}}},
        {"card:12345", {{800, 224}, {1240, 347}}},
    };
    SoftwareCache soft;
    ASSERT_TRUE(soft.libraries.ok()) << soft.libraries.error();
    ASSERT_NE(soft.renderer, nullptr) << SDL_GetError();
    SpriteLibrary library;
    registerArt(library, {.deckSize = 20, .withFlags = false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        std::string name = c.sprite;
        SpritePtr sprite =
            name.rfind("card:", 0) == 0 ? cardSprite(library, name.substr(5), false) : library.get(name);
        ASSERT_NE(sprite, nullptr);
        std::vector<Size> got;
        for (int frame = 0; frame < 4; ++frame) {
            got.clear();
            for (Size s : c.sizes) {
                sdl::CachedTexture t = soft.cache.sprite(sprite, s.w, s.h, 1.0f);
                got.push_back({t.width, t.height});
            }
            soft.cache.endFrame();
        }
        // By the fourth frame every size has its own texture.
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(got[i].w, c.sizes[i].w) << "size " << i;
            EXPECT_EQ(got[i].h, c.sizes[i].h) << "size " << i;
        }
    }
}

TEST(TextureCache, ASizeThatKeepsMovingIsScaledFromTheNearestTexture) {
    SoftwareCache soft;
    ASSERT_TRUE(soft.libraries.ok()) << soft.libraries.error();
    SpriteLibrary library;
    registerArt(library, {.deckSize = 1, .withFlags = false});
    SpritePtr button = library.get("button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(soft.cache.sprite(button, 300, 100, 1.0f).width, 300); // the first size is made at once
    soft.cache.endFrame();
    // A press animation: a new size every frame reuses the 300 px texture and makes none.
    for (int w = 296; w > 285; --w) {
        EXPECT_EQ(soft.cache.sprite(button, w, 100, 1.0f).width, 300);
        soft.cache.endFrame();
    }
    EXPECT_EQ(soft.cache.textureCount(), 1u);
    // Once the size holds, it gets its own texture.
    soft.cache.sprite(button, 285, 100, 1.0f);
    soft.cache.endFrame();
    EXPECT_EQ(soft.cache.sprite(button, 285, 100, 1.0f).width, 285);
}
