#pragma once
// The desktop's way to open an address: SDL_OpenURL, which hands it to the system's default
// browser (xdg-open on Linux) or, on a phone, to the app that handles it. SDL needs no window or
// video driver for it.
// Dependencies: SDL2 2.0.14 or later.

#include "platform/engine/UrlOpener.h"

namespace platform {

class SdlUrlOpener final : public UrlOpener {
  public:
    bool open(const std::string& url, std::string& error) override;
};

} // namespace platform
