#pragma once
// Owning handles for SDL objects and the shared library start-up (SDL video and SDL2_ttf are
// initialised once per process by whichever backend comes first, and shut down with the last).

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>

namespace platform::sdl {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;
using Font = std::unique_ptr<TTF_Font, FontDeleter>;

// A new RGBA32 surface (bytes R, G, B, A in memory), or null.
Surface makeRgbaSurface(int width, int height);
// The surface converted to RGBA32 (the same surface when it already is).
Surface toRgba(Surface surface);

// Holds SDL_ttf (and, with video, the SDL video subsystem) for its lifetime.
class LibraryUse {
  public:
    explicit LibraryUse(bool video);
    ~LibraryUse();
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

  private:
    bool m_video;
    bool m_ok = false;
    std::string m_error;
};

} // namespace platform::sdl
