/*
 * Makes shared sprites, cuts them to a disc and finds them by name. roundCut builds its result
 * through make, so the input sprite is left as it was. Code that wants a picture by name asks
 * sprites(), which returns the library last given to setSprites, or a process-wide default that
 * starts empty.
 */
#include "platform/ui/Sprite.h"

#include <algorithm>
#include <cmath>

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

SpritePtr roundCut(const SpritePtr& sprite) {
    // A buffer shorter than width * height * 4 also comes back uncut, so the loop below cannot
    // index past its end.
    if (!sprite || !sprite->pixels || sprite->width <= 0 || sprite->height <= 0 ||
        sprite->pixels->size() < static_cast<std::size_t>(sprite->width) * sprite->height * 4)
        return sprite;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(*sprite->pixels);
    const float cx = sprite->width / 2.0f, cy = sprite->height / 2.0f;
    const float radius = std::min(cx, cy);
    for (int y = 0; y < sprite->height; ++y)
        for (int x = 0; x < sprite->width; ++x) {
            // Distances run from the pixel's centre, hence the 0.5. In a 4x4 picture the radius is
            // 2 and pixel (0,0) lies 2.12 from the middle, so cover is 0.38 and an alpha of 255
            // becomes 97.
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            // 1 inside, 0 outside, a one-pixel ramp across the rim.
            float cover = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            std::uint8_t& alpha = (*pixels)[(static_cast<std::size_t>(y) * sprite->width + x) * 4 + 3];
            alpha = static_cast<std::uint8_t>(std::lround(alpha * cover));
        }
    return Sprite::make(sprite->name, sprite->width, sprite->height, std::move(pixels), sprite->artKey);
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
    if (sprite)
        add(sprite->name, sprite);
    return sprite;
}

namespace {
SpriteLibrary* s_installed = nullptr;
}

SpriteLibrary& sprites() {
    static SpriteLibrary fallback;
    return s_installed ? *s_installed : fallback;
}

// Keeps only the address: the library must outlive its time in the slot.
void setSprites(SpriteLibrary* library) {
    s_installed = library;
}

} // namespace platform
