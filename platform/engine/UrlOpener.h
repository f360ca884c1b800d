#pragma once
// Opens an address outside the game: the player's browser, or a store app on a phone. The backend
// that can do it (platform/backends/sdl) provides one; without one an address is only recorded and
// logged (Application::openUrl).
//
// Thread safety: main thread only.

#include <string>

namespace platform {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // True when the address was handed to the system; false (with the reason in `error`) when no
    // browser or handler took it.
    virtual bool open(const std::string& url, std::string& error) = 0;
};

} // namespace platform
