/*
 * Builds shared sprites, keeps them in a map by name, and holds the slot that decides which
 * library sprites() returns. Lookups hand out shared pointers, so a sprite obtained earlier
 * survives its removal or replacement in the library.
 */
#include "platform/ui/Sprite.h"

#include "platform/engine/Log.h"

namespace platform {

SpritePtr Sprite::make(std::string name, int width, int height,
                       std::shared_ptr<const std::vector<std::uint8_t>> pixels, std::string artKey) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->width = width;
    s->height = height;
    s->pixels = std::move(pixels);
    s->artKey = std::move(artKey);
    return s;
}

SpritePtr SpriteLibrary::get(std::string_view name) const {
    auto it = m_sprites.find(name);
    if (it != m_sprites.end())
        return it->second;
    debugLog("error: no sprite named \"" + std::string(name) + "\"; add it to the sprite library first");
    return nullptr;
}

void SpriteLibrary::add(std::string name, SpritePtr sprite) {
    if (!sprite) {
        auto it = m_sprites.find(name);
        if (it != m_sprites.end())
            m_sprites.erase(it);
        return;
    }
    m_sprites[std::move(name)] = std::move(sprite);
}

SpritePtr SpriteLibrary::add(SpritePtr sprite) {
    // A null sprite has no name to register under, so it is just handed back.
    if (sprite)
        add(sprite->name, sprite);
    return sprite;
}

namespace {
// Not owned: an installed library must stay alive until setSprites replaces it.
SpriteLibrary* s_installed = nullptr;
}

SpriteLibrary& sprites() {
    static SpriteLibrary fallback;
    return s_installed ? *s_installed : fallback;
}

void setSprites(SpriteLibrary* library) {
    s_installed = library;
}

} // namespace platform
