#pragma once
// The offscreen backend: SDL's software renderer drawing into an RGBA image of the window size, with
// no display and no video driver at all (SDL_CreateSoftwareRenderer on a surface). Used by
// `zarvello --headless --screenshot FILE`, the driver's screenshot command and the render tests.
// present() does nothing and never sleeps: headless runs go as fast as they are driven.

#include <memory>

#include "platform/render/RenderBackend.h"

namespace platform {

std::unique_ptr<RenderBackend> makeOffscreenBackend(const WindowDef& def);

} // namespace platform
