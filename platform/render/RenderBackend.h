#pragma once
// The drawing backends behind one interface: "sdl" (a real window), "offscreen" (software renderer
// into an image: screenshots with no display) and "null" (draws nothing; tests). The app creates one
// with makeRenderBackend(), adds system() to the engine and calls pollEvents() before and present()
// after each engine tick:
//
//     auto backend = platform::makeRenderBackend("sdl", platform::WindowDef{});
//     engine.addSystem(&backend->system());
//     while (!engine.app().quitRequested) {
//         backend->pollEvents(engine);
//         engine.tick(dt);
//         backend->present(engine);   // shows the frame, then sleeps to the frame budget
//     }
//
// Every backend registers the art catalogue (ArtCatalog.h) in the sprite library on creation, so
// scene builders name pictures the same way whatever draws them.

#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/render/ArtCatalog.h"

namespace platform {

class SpriteLibrary;

struct WindowDef {
    std::string title = "Zarvello";
    int width = 1280, height = 720; // window size in screen points (offscreen: image pixels)
    bool fullscreen = false;        // desktop fullscreen; F11 toggles it at run time
    bool resizable = true;
    bool vsync = true;
    bool software = false;            // force the software renderer (the GPU one is tried first)
    int maxFps = 60;                  // frame pacing of present(); 0: no pacing
    SpriteLibrary* library = nullptr; // where the art is registered; null: sprites()
    ArtCatalogDef art;
};

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    virtual const char* kind() const = 0;
    // The engine system that draws each frame (engine.addSystem(&backend->system())).
    virtual EngineSystem& system() = 0;
    // Window events → engine input: pointer Down/Move/Up in reference-canvas pixels, lower-case key
    // names ("escape", "return", "f11", "a"…), typed text; a window close calls engine.app().quit().
    // Also applies engine.app().keepScreenAwake.
    virtual void pollEvents(Engine& engine) {}
    // Shows the frame drawn during the tick and paces the loop (vsync or sleep; never a busy loop).
    virtual void present(Engine& engine) {}
    // Writes the current frame as a PNG; the error says what went wrong.
    virtual Result<void> screenshot(const std::string& file) = 0;
    // Size of the drawing surface in device pixels.
    virtual Vec2 pixelSize() const = 0;
    // Frames actually drawn (frames identical to the previous one are skipped).
    virtual long long framesDrawn() const { return 0; }
};

// kind: "sdl", "offscreen" or "null". Null result (and a log line) when the backend cannot start;
// "sdl" falls back to the software renderer when no GPU renderer is available. Defined in
// zv_backends (links SDL); makeNullRenderBackend needs no SDL.
std::unique_ptr<RenderBackend> makeRenderBackend(const std::string& kind, const WindowDef& def = {});
std::unique_ptr<RenderBackend> makeNullRenderBackend(const WindowDef& def = {});

} // namespace platform
