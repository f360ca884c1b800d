/*
 * Keeps the textures made from sprites and texts so that they need not be rendered each frame.
 * sprite() returns a match for size and tint, scales the nearest size while the wanted one may
 * still be changing, and otherwise rasterizes, tints and uploads a new variant; text() keeps one
 * texture per text and style. Uses are stamped with m_frame, which endFrame() advances to find
 * what has gone unused. The cache owns the textures: the pointers it returns hold only until
 * endFrame() or clear() drops them.
 */
#include "platform/backends/sdl/TextureCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/backends/sdl/TextRender.h"

namespace platform::sdl {

Texture TextureCache::upload(SDL_Surface* surface) {
    if (!surface)
        return nullptr;
    // ARGB8888 is the format SDL's software blitters have fast blending paths for (and every GPU
    // renderer takes as is); other layouts fall back to a per-pixel generic blit.
    Surface converted;
    // If the conversion fails, the surface is uploaded as it came. `converted` is declared outside
    // the block because `surface` may point to its pixels until the texture is made.
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        converted.reset(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
        if (converted)
            surface = converted.get();
    }
    Texture texture(SDL_CreateTextureFromSurface(m_renderer, surface));
    if (texture) {
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    }
    return texture;
}

namespace {

// Scales each colour channel and leaves alpha alone: a tint part of 128 turns 200 into 200 * 128 /
// 255 = 100. White would change nothing and is skipped.
void multiply(SDL_Surface* s, std::uint32_t tint) {
    if (tint == 0xFFFFFF || !s || s->format->format != SDL_PIXELFORMAT_RGBA32)
        return;
    const int r = (tint >> 16) & 0xff, g = (tint >> 8) & 0xff, b = tint & 0xff;
    for (int y = 0; y < s->h; ++y) {
        auto* p = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(p[0] * r / 255);
            p[1] = static_cast<std::uint8_t>(p[1] * g / 255);
            p[2] = static_cast<std::uint8_t>(p[2] * b / 255);
        }
    }
}

} // namespace

// Finds a large fully opaque rectangle, or returns an empty one. In an opaque 400×200 panel with
// corners rounded by 20, row 0 runs from 20 to 380; 360 is at least 80% of 400, so the core is
// {20, 0, 360, 200}.
SDL_Rect opaqueCore(const SDL_Surface* s) {
    constexpr int minimumArea = 200 * 100;
    if (!s || s->format->format != SDL_PIXELFORMAT_RGBA32 || s->w * s->h < minimumArea)
        return {0, 0, 0, 0};
    auto alpha = [&](int x, int y) {
        return static_cast<const std::uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3];
    };
    // Per row: the opaque run through the centre column. Rows whose run spans most of the width
    // form the core; its sides are the tightest run ends among them.
    int cx = s->w / 2, left = 0, right = s->w, top = -1, bottom = -1;
    for (int y = 0; y < s->h; ++y) {
        int a = cx, b = cx;
        while (a > 0 && alpha(a - 1, y) == 255)
            --a;
        while (b < s->w && alpha(b, y) == 255)
            ++b;
        bool wide = alpha(cx, y) == 255 && (b - a) * 10 >= s->w * 8;
        if (wide && top < 0)
            top = y;
        // Only the first unbroken block of wide rows counts; `bottom` is the row after it.
        if (!wide && top >= 0) {
            bottom = y;
            break;
        }
        if (wide) {
            left = std::max(left, a);
            right = std::min(right, b);
        }
    }
    if (top < 0)
        return {0, 0, 0, 0};
    if (bottom < 0)
        bottom = s->h;
    SDL_Rect core{left, top, right - left, bottom - top};
    return core.w * core.h >= minimumArea / 2 ? core : SDL_Rect{0, 0, 0, 0};
}

CachedTexture TextureCache::sprite(const SpritePtr& sprite, int width, int height, float ppr,
                                   std::uint32_t tint) {
    if (!sprite || width <= 0 || height <= 0)
        return {};
    std::string key = sprite->artKey;
    if (key.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "px:%p", static_cast<const void*>(sprite.get()));
        key = buffer;
    }
    SpriteEntry& entry = m_sprites[key];
    // An address identifies a sprite only while it lives, so the entry holds on to it; otherwise a
    // new sprite at the same address could get the old picture.
    if (sprite->artKey.empty())
        entry.keepAlive = sprite;
    if (entry.failed)
        return {};
    Variant* nearest = nullptr;
    for (Variant& v : entry.variants) {
        // The tint is baked into the pixels, so a variant of another tint cannot stand in.
        if (v.tint != tint)
            continue;
        if (v.width == width && v.height == height) {
            v.lastUsed = m_frame;
            return {v.texture.get(), v.width, v.height, v.opaque};
        }
        if (!nearest || std::abs(v.width - width) + std::abs(v.height - height) <
                            std::abs(nearest->width - width) + std::abs(nearest->height - height))
            nearest = &v;
    }
    // Sizes not asked for in this frame or the last one are moving targets that have gone.
    std::erase_if(entry.pending, [&](const Pending& p) { return p.frame < m_frame - 1; });
    auto pending = std::find_if(entry.pending.begin(), entry.pending.end(), [&](const Pending& p) {
        return p.width == width && p.height == height && p.tint == tint;
    });
    // A size settles when it is asked for again in the same frame or the next. First asked for in
    // frame 10, it is scaled from the nearest variant; asked for again in frame 11, it is
    // rasterized. This spares an animated size a new texture each frame.
    bool settled = pending != entry.pending.end();
    if (nearest && !settled) {
        // The size may still be moving: scale what exists and remember the size asked for.
        entry.pending.push_back({width, height, tint, m_frame});
        nearest->lastUsed = m_frame;
        return {nearest->texture.get(), nearest->width, nearest->height};
    }
    if (settled)
        entry.pending.erase(pending);
    Surface surface = m_art.rasterize(*sprite, width, height, ppr);
    // The tint must be in the pixels before the upload. This step and opaqueCore() handle RGBA32
    // only and pass over other formats.
    multiply(surface.get(), tint);
    SDL_Rect opaque = opaqueCore(surface.get());
    Texture texture = upload(surface.get());
    if (!texture) {
        // Art without a single variant is not tried again until clear() forgets the failure.
        entry.failed = entry.variants.empty();
        return nearest ? CachedTexture{nearest->texture.get(), nearest->width, nearest->height}
                       : CachedTexture{};
    }
    entry.variants.push_back({std::move(texture), width, height, tint, m_frame, opaque});
    Variant& made = entry.variants.back();
    return {made.texture.get(), made.width, made.height, made.opaque};
}

CachedTexture TextureCache::text(const std::string& text, int pixelSize, int wrapWidth, int align,
                                 std::uint32_t color, int fitWidth) {
    // The text comes last, so a "|" inside it cannot be mistaken for a separator.
    std::string key = std::to_string(pixelSize) + "|" + std::to_string(wrapWidth) + "|" +
                      std::to_string(align) + "|" + std::to_string(color) + "|" + std::to_string(fitWidth) +
                      "|" + text;
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        TextEntry entry;
        Surface surface =
            renderText(m_fonts, text, pixelSize, wrapWidth, align, fitWidth,
                       SDL_Color{static_cast<Uint8>(color >> 16), static_cast<Uint8>((color >> 8) & 0xff),
                                 static_cast<Uint8>(color & 0xff), 255});
        if (surface) {
            entry.width = surface->w;
            entry.height = surface->h;
            entry.texture = upload(surface.get());
        }
        // A text that gave no surface is stored too, with a null texture, so it is not rendered
        // again each frame.
        it = m_texts.emplace(std::move(key), std::move(entry)).first;
    }
    it->second.lastUsed = m_frame;
    return {it->second.texture.get(), it->second.width, it->second.height};
}

void TextureCache::endFrame(long long keepFrames) {
    ++m_frame;
    // Sweeps only every 120th frame. With keepFrames 600, a text last used in frame 100 survives
    // frame 600 (500 unused) and goes at 720 (620 unused).
    if (m_frame % 120 != 0)
        return;
    for (auto it = m_texts.begin(); it != m_texts.end();)
        it = m_frame - it->second.lastUsed > keepFrames ? m_texts.erase(it) : std::next(it);
    for (auto it = m_sprites.begin(); it != m_sprites.end();) {
        auto& variants = it->second.variants;
        std::erase_if(variants, [&](const Variant& v) { return m_frame - v.lastUsed > keepFrames; });
        // A failed entry stays, as its flag is what prevents another attempt.
        it = variants.empty() && !it->second.failed ? m_sprites.erase(it) : std::next(it);
    }
}

void TextureCache::clear() {
    m_sprites.clear();
    m_texts.clear();
}

std::size_t TextureCache::textureCount() const {
    std::size_t n = m_texts.size();
    for (const auto& [key, entry] : m_sprites)
        n += entry.variants.size();
    return n;
}

// Counts 4 bytes a pixel, so a 200×50 texture adds 40000; the cast comes first so that the product
// is not computed in int.
std::size_t TextureCache::textureBytes() const {
    std::size_t bytes = 0;
    for (const auto& [key, entry] : m_texts)
        bytes += static_cast<std::size_t>(entry.width) * entry.height * 4;
    for (const auto& [key, entry] : m_sprites)
        for (const auto& v : entry.variants)
            bytes += static_cast<std::size_t>(v.width) * v.height * 4;
    return bytes;
}

} // namespace platform::sdl
