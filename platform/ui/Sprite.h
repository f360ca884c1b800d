#pragma once
// Pictures as the ui model sees them: a shared, immutable handle with a name and a pixel size.
// A sprite carries either its own RGBA8 pixels (decoded images, synthesised pictures) or an art key
// that a renderer resolves to its own texture; the model never looks inside.
//
// Thread safety: Sprite is immutable and may be shared across threads; SpriteLibrary and the
// sprites() slot are main-thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Sprite {
    std::string name;
    int width = 0, height = 0;                               // pixels
    std::shared_ptr<const std::vector<std::uint8_t>> pixels; // RGBA8, width*height*4 bytes, or null
    std::string artKey;                                      // resolved by a renderer; may be empty

    static std::shared_ptr<const Sprite>
    make(std::string name, int width, int height,
         std::shared_ptr<const std::vector<std::uint8_t>> pixels = nullptr, std::string artKey = {});
};

using SpritePtr = std::shared_ptr<const Sprite>;

// The largest centred disc of a picture with pixels, transparent outside it and with a soft edge
// one pixel wide: a photo that sits in a round frame. A sprite without pixels comes back as it is.
SpritePtr roundCut(const SpritePtr& sprite);

// Pictures by name ("pictures loaded by name from the game's resources").
class SpriteLibrary {
  public:
    // nullptr and a log line when the name is unknown: a missing picture draws nothing, never crashes.
    SpritePtr get(std::string_view name) const;
    bool contains(std::string_view name) const { return m_sprites.find(name) != m_sprites.end(); }
    // Adds or replaces; a null sprite removes the name.
    void add(std::string name, SpritePtr sprite);
    // Shorthand: registers a sprite whose name is its own.
    SpritePtr add(SpritePtr sprite);
    std::size_t size() const { return m_sprites.size(); }
    void clear() { m_sprites.clear(); }

  private:
    std::map<std::string, SpritePtr, std::less<>> m_sprites;
};

// The library game code reads. The app installs one; a process default exists so tests and tools
// work without setup. setSprites(nullptr) returns to the default (tests reset it in SetUp).
SpriteLibrary& sprites();
void setSprites(SpriteLibrary* library);

} // namespace platform
