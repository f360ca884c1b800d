#pragma once
// Textures of sprites and texts at the pixel size they are drawn, made once and reused. The software
// renderer scales every scaled copy per draw (about 6× the cost of an unscaled copy), so pictures are
// pre-scaled: a sprite gets a texture of its on-screen size. One picture shown at several sizes in a
// frame (a blue pause button and a blue power-up) gets one texture per size, so none is stretched
// from another. While a size changes from frame to frame (a tween scaling a button) the nearest
// existing texture is scaled instead, and a texture of the new size is made once that size has been
// asked for in two frames in a row. Entries unused for a while are dropped.
// A text is rendered again only when its string, size, width or alignment changes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/backends/sdl/ArtRasterizer.h"
#include "platform/backends/sdl/Fonts.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/ui/Sprite.h"

namespace platform::sdl {

struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    // A fully opaque inner rectangle of large pictures (panels, buttons), in texture pixels; empty
    // when none. Drawing it without blending halves the software renderer's cost of big panels.
    SDL_Rect opaque{0, 0, 0, 0};
};

// The opaque inner rectangle of an RGBA32 surface (see CachedTexture::opaque).
SDL_Rect opaqueCore(const SDL_Surface* surface);

class TextureCache {
  public:
    TextureCache(SDL_Renderer* renderer, Fonts& fonts) : m_renderer(renderer), m_fonts(fonts), m_art(fonts) {}

    // `tint` (0xRRGGBB) is multiplied into the pixels once: the software renderer's colour-modulated
    // blits are several times slower than plain blended ones. Alpha stays a draw-time modulation.
    CachedTexture sprite(const SpritePtr& sprite, int width, int height, float pixelsPerRef,
                         std::uint32_t tint = 0xFFFFFF);
    // Text in a colour (0xRRGGBB); wrapWidth 0: no wrapping. align: 0 left, 1 centre, 2 right.
    // `fitWidth` > 0: one line cut to that width, ending in "…" (see renderText).
    CachedTexture text(const std::string& text, int pixelSize, int wrapWidth, int align,
                       std::uint32_t color = 0xFFFFFF, int fitWidth = 0);
    // Call once per drawn frame: ages entries and drops those unused for `keepFrames`.
    void endFrame(long long keepFrames = 600);
    void clear();

    std::size_t textureCount() const;
    std::size_t textureBytes() const;
    ArtRasterizer& art() { return m_art; }

  private:
    struct Variant {
        Texture texture;
        int width = 0, height = 0;
        std::uint32_t tint = 0xFFFFFF;
        long long lastUsed = 0;
        SDL_Rect opaque{0, 0, 0, 0};
    };
    // A size asked for that has no texture yet, and the last frame it was asked for.
    struct Pending {
        int width = 0, height = 0;
        std::uint32_t tint = 0xFFFFFF;
        long long frame = -10;
    };
    struct SpriteEntry {
        SpritePtr keepAlive; // pixel sprites: keeps the address from being reused while cached
        std::vector<Variant> variants;
        // Kept per size: one size asked for between the frames of another must not reset its wait.
        std::vector<Pending> pending;
        bool failed = false;
    };
    struct TextEntry {
        Texture texture;
        int width = 0, height = 0;
        long long lastUsed = 0;
    };

    Texture upload(SDL_Surface* surface);

    SDL_Renderer* m_renderer;
    Fonts& m_fonts;
    ArtRasterizer m_art;
    std::map<std::string, SpriteEntry> m_sprites;
    std::map<std::string, TextEntry> m_texts;
    long long m_frame = 0;
};

} // namespace platform::sdl
