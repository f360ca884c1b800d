#pragma once
// Draws a DrawList onto an SDL renderer: the 1920×1080 reference canvas scaled to fit the output
// and letterboxed (bars in the palette's night colour, dimmed with the canvas by any screen that
// dims all of it). Images with tint, alpha, rotation and fills (horizontal, vertical, radial
// through SDL_RenderGeometry), solid rectangles, and texts, each cut to its clip rectangle when it
// has one.
// Works the same on the GPU renderers and on the software renderer.

#include <SDL.h>

#include <string_view>
#include <vector>

#include "platform/backends/sdl/Fonts.h"
#include "platform/backends/sdl/TextureCache.h"
#include "platform/render/DrawList.h"

namespace platform::sdl {

// How the reference canvas maps to an output of a given size (same for pixels and points).
struct Letterbox {
    float scale = 1, offsetX = 0, offsetY = 0;
    static Letterbox fit(float outputWidth, float outputHeight);
    Vec2 toCanvas(Vec2 output) const { return {(output.x - offsetX) / scale, (output.y - offsetY) / scale}; }
};

class SdlCanvas {
  public:
    explicit SdlCanvas(SDL_Renderer* renderer) : m_renderer(renderer), m_cache(renderer, m_fonts) {}

    // Clears, draws every item and the letterbox bars. Does not present.
    void draw(const DrawList& list);
    TextureCache& cache() { return m_cache; }
    SDL_Renderer* renderer() const { return m_renderer; }
    Letterbox letterbox() const { return m_box; }

  private:
    void solid(const DrawItem& item);
    void picture(const DrawItem& item);
    void radial(const DrawItem& item, const CachedTexture& texture, const SDL_FRect& dest);
    void label(const DrawItem& item);
    void copyWithOpaqueCore(const CachedTexture& t, const SDL_FRect& dest);
    void copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& dest, float rotation,
              SDL_FPoint pivot);
    SDL_FRect toPixels(const Rect& r) const;
    void setClip(const Rect* clip); // canvas pixels; null: the whole output
    // The bars beside the canvas in the night colour, under the canvas's full-canvas dim layers.
    void bars(int width, int height, const DrawList& list);

    SDL_Renderer* m_renderer;
    Fonts m_fonts;
    TextureCache m_cache;
    Letterbox m_box;
    std::vector<std::string_view> m_flagKeys; // the frame's flag art keys (kept for its capacity)
};

} // namespace platform::sdl
