#include "platform/backends/sdl/SdlHandles.h"

namespace platform::sdl {

Surface makeRgbaSurface(int width, int height) {
    return Surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
}

Surface toRgba(Surface surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_RGBA32)
        return surface;
    // The old surface is freed when the parameter goes out of scope.
    return Surface(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

namespace {
int s_ttfUsers = 0;
}

LibraryUse::LibraryUse(bool video) : m_video(video) {
#ifdef __EMSCRIPTEN__
    // The page's asyncify is its driver's alone (app/Game.cpp): SDL would otherwise hand the thread
    // to the browser inside its own calls (a present, a delay), from frames that cannot be resumed.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
#endif
    if (video && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_error = std::string("SDL video: ") + SDL_GetError();
        m_video = false;
        return;
    }
    if (s_ttfUsers == 0 && TTF_Init() != 0) {
        m_error = std::string("SDL_ttf: ") + TTF_GetError();
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_video = false;
        return;
    }
    ++s_ttfUsers;
    m_ok = true;
}

LibraryUse::~LibraryUse() {
    if (!m_ok)
        return;
    if (--s_ttfUsers == 0)
        TTF_Quit();
    if (m_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace platform::sdl
