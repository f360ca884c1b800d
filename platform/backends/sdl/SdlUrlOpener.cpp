/*
 * Passes the address to SDL_OpenURL and fills in `error` only when that fails.
 */
#include "platform/backends/sdl/SdlUrlOpener.h"

#include <SDL.h>

namespace platform {

bool SdlUrlOpener::open(const std::string& url, std::string& error) {
    if (SDL_OpenURL(url.c_str()) == 0)
        return true;
    error = SDL_GetError();
    return false;
}

} // namespace platform
