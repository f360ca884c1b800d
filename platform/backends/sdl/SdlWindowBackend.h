#pragma once
// The sdl backend: a resizable, HiDPI-aware window (1280×720 points by default) with a GPU renderer
// and the software renderer as fallback; the reference canvas is scaled and letterboxed into it.
// Input: mouse and touch (as mouse) become pointer events in reference-canvas pixels, keys become
// lower-case names (the Android back key reads "escape"), typed text is queued; F11 toggles desktop
// fullscreen; closing the window asks the app to quit. present() shows the frame only when one was
// drawn and sleeps until the next frame is due, so an idle menu costs almost no CPU.
// Dependencies: SDL2 with a video driver (x11, wayland, or offscreen for tests), SDL2_ttf.

#include <memory>
#include <string>

#include "platform/render/RenderBackend.h"

namespace platform {

// Null (and a log line) when no window can be opened; windowFailure() then says why. A window
// larger than the display's usable area is shrunk to fit it, keeping its proportions.
std::unique_ptr<RenderBackend> makeSdlWindowBackend(const WindowDef& def);
// Why the last makeSdlWindowBackend() returned null ("no video device: ...", "cannot open a
// window: ..."), empty after a success.
const std::string& windowFailure();

} // namespace platform
