#include "platform/backends/sdl/TextureCache.h"

#include <cstdio>
#include <cstdlib>

namespace platform::sdl {

Texture TextureCache::upload(SDL_Surface* surface) {
    if (!surface)
        return nullptr;
    Texture texture(SDL_CreateTextureFromSurface(m_renderer, surface));
    if (texture) {
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    }
    return texture;
}

CachedTexture TextureCache::sprite(const SpritePtr& sprite, int width, int height, float ppr) {
    if (!sprite || width <= 0 || height <= 0)
        return {};
    std::string key = sprite->artKey;
    if (key.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "px:%p", static_cast<const void*>(sprite.get()));
        key = buffer;
    }
    SpriteEntry& entry = m_sprites[key];
    if (sprite->artKey.empty())
        entry.keepAlive = sprite;
    if (entry.failed)
        return {};
    Variant* nearest = nullptr;
    for (Variant& v : entry.variants) {
        if (v.width == width && v.height == height) {
            v.lastUsed = m_frame;
            return {v.texture.get(), v.width, v.height};
        }
        if (!nearest || std::abs(v.width - width) + std::abs(v.height - height) <
                            std::abs(nearest->width - width) + std::abs(nearest->height - height))
            nearest = &v;
    }
    bool settled = entry.pendingWidth == width && entry.pendingHeight == height && entry.pendingFrame >= m_frame - 1;
    if (nearest && !settled) {
        // The size is still moving: scale what exists and remember the size asked for.
        entry.pendingWidth = width;
        entry.pendingHeight = height;
        entry.pendingFrame = m_frame;
        nearest->lastUsed = m_frame;
        return {nearest->texture.get(), nearest->width, nearest->height};
    }
    Surface surface = m_art.rasterize(*sprite, width, height, ppr);
    Texture texture = upload(surface.get());
    if (!texture) {
        entry.failed = entry.variants.empty();
        return nearest ? CachedTexture{nearest->texture.get(), nearest->width, nearest->height} : CachedTexture{};
    }
    entry.variants.push_back({std::move(texture), width, height, m_frame});
    Variant& made = entry.variants.back();
    return {made.texture.get(), made.width, made.height};
}

CachedTexture TextureCache::text(const std::string& text, int pixelSize, int wrapWidth, int align) {
    std::string key = std::to_string(pixelSize) + "|" + std::to_string(wrapWidth) + "|" + std::to_string(align) + "|" + text;
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        TextEntry entry;
        if (TTF_Font* font = m_fonts.text(pixelSize)) {
            TTF_SetFontWrappedAlign(font, align == 1 ? TTF_WRAPPED_ALIGN_CENTER : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT : TTF_WRAPPED_ALIGN_LEFT);
            Surface surface(TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                           static_cast<Uint32>(std::max(wrapWidth, 0))));
            if (surface) {
                entry.width = surface->w;
                entry.height = surface->h;
                entry.texture = upload(surface.get());
            }
        }
        it = m_texts.emplace(std::move(key), std::move(entry)).first;
    }
    it->second.lastUsed = m_frame;
    return {it->second.texture.get(), it->second.width, it->second.height};
}

void TextureCache::endFrame(long long keepFrames) {
    ++m_frame;
    if (m_frame % 120 != 0)
        return;
    for (auto it = m_texts.begin(); it != m_texts.end();)
        it = m_frame - it->second.lastUsed > keepFrames ? m_texts.erase(it) : std::next(it);
    for (auto it = m_sprites.begin(); it != m_sprites.end();) {
        auto& variants = it->second.variants;
        std::erase_if(variants, [&](const Variant& v) { return m_frame - v.lastUsed > keepFrames; });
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
