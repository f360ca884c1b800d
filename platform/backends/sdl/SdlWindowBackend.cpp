/*
 * Opens an SDL window with a renderer and runs the engine's input and frame output through it.
 * makeSdlWindowBackend() builds the backend; the constructor records a failure instead of
 * throwing, and the drawer, made near its end, marks success. After that pollEvents() turns SDL
 * events into engine input and redraw requests, and present() shows what the drawer has drawn and
 * then waits for the next frame's deadline. Mouse positions are converted from window points to
 * canvas pixels on the way in.
 */
#include "platform/backends/sdl/SdlWindowBackend.h"

#include <algorithm>
#include <cctype>

#include "platform/backends/sdl/FrameDrawer.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/engine/Log.h"
#include "platform/ui/Sprite.h"

namespace platform {

namespace {

// Outlives the backend that failed, so the reason can still be read after makeSdlWindowBackend()
// has destroyed it.
std::string s_windowFailure;

// The window's size in points: the asked size, shrunk (proportions kept) to the usable area of the
// display it opens on, since a window past the screen's edges shows nothing useful and some window
// systems refuse it.
std::pair<int, int> fittedSize(const WindowDef& def) {
    int width = std::max(def.width, 1), height = std::max(def.height, 1);
    SDL_Rect usable{};
    if (def.fullscreen || SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return {width, height};
    // The 1.0 keeps a window from being enlarged. 1280×720 on a usable area of 640×600 gives
    // min(1, 0.5, 0.83) = 0.5, so 640×360.
    double scale = std::min({1.0, double(usable.w) / width, double(usable.h) / height});
    if (scale >= 1.0)
        return {width, height};
    int fitted[2] = {std::max(1, int(width * scale)), std::max(1, int(height * scale))};
    debugLog("render: a " + std::to_string(width) + "x" + std::to_string(height) +
             " window does not fit the display's usable area (" + std::to_string(usable.w) + "x" +
             std::to_string(usable.h) + "); opening " + std::to_string(fitted[0]) + "x" +
             std::to_string(fitted[1]));
    return {fitted[0], fitted[1]};
}

std::string keyName(SDL_Keycode key) {
    if (key == SDLK_AC_BACK)
        return "escape";
    std::string name = SDL_GetKeyName(key);
    // tolower() is undefined for negative values other than EOF, hence the cast: key names are
    // UTF-8 and may hold bytes above 127.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

class SdlWindowBackend final : public RenderBackend {
  public:
    explicit SdlWindowBackend(const WindowDef& def) : m_library(true), m_def(def) {
        registerArt(def.library ? *def.library : sprites(), def.art);
        if (!m_library.ok()) {
            fail("no video device: " + m_library.error());
            return;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        // SDL turns the screen saver off with the first window; the game decides (keepScreenAwake).
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (def.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                       (def.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        auto [width, height] = fittedSize(def);
        m_window.reset(SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, flags));
        if (!m_window) {
            fail(std::string("cannot open a window: ") + SDL_GetError());
            return;
        }
        if (!def.software)
            m_renderer.reset(SDL_CreateRenderer(
                m_window.get(), -1, SDL_RENDERER_ACCELERATED | (def.vsync ? SDL_RENDERER_PRESENTVSYNC : 0)));
        // Reached both when software was asked for and when the GPU renderer failed; only the
        // second case is logged.
        if (!m_renderer) {
            if (!def.software)
                debugLog(std::string("render: no GPU renderer (") + SDL_GetError() +
                         "); using the software renderer");
            m_renderer.reset(SDL_CreateRenderer(m_window.get(), -1, SDL_RENDERER_SOFTWARE));
        }
        if (!m_renderer) {
            fail(std::string("cannot create a renderer: ") + SDL_GetError());
            return;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(m_renderer.get(), &info);
        debugLog(std::string("render: window renderer ") + info.name);
        // Set only here, after the last step that can fail: ok() takes a drawer to mean that all
        // of them worked.
        m_drawer = std::make_unique<sdl::FrameDrawer>(m_renderer.get());
        // Matches the initial m_keepAwake of false, since applyScreenSaver() acts only on a
        // change.
        SDL_EnableScreenSaver();
        SDL_StartTextInput();
        m_nextFrame = SDL_GetPerformanceCounter();
    }
    // The drawer uses the renderer and the renderer the window, so they go in that order;
    // m_library is a member and is released after this body.
    ~SdlWindowBackend() override {
        m_drawer.reset();
        m_renderer.reset();
        m_window.reset();
    }
    bool ok() const { return m_drawer != nullptr; }
    void fail(const std::string& why) {
        s_windowFailure = why;
        debugLog("render: " + why);
    }

    const char* kind() const override { return "sdl"; }
    EngineSystem& system() override { return *m_drawer; }
    Result<void> screenshot(const std::string& file) override { return m_drawer->screenshot(file); }
    long long framesDrawn() const override { return m_drawer->framesDrawn(); }
    Vec2 pixelSize() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer.get(), &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }

    void pollEvents(Engine& engine) override {
        applyScreenSaver(engine.app().keepScreenAwake);
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handle(engine, e);
    }

    void present(Engine&) override {
        if (m_drawer->takeDrawn())
            SDL_RenderPresent(m_renderer.get());
        pace();
    }

  private:
    void handle(Engine& engine, const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            engine.app().quit();
            break;
        case SDL_WINDOWEVENT:
            // The window's contents may be stale or the wrong size now, even if the app changed
            // nothing.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                m_drawer->invalidate();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                pointer(engine,
                        e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up,
                        e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION:
            pointer(engine, PointerEvent::Kind::Move, e.motion.x, e.motion.y);
            break;
        case SDL_KEYDOWN:
            // A held key counts as one press; repeated characters still arrive through
            // SDL_TEXTINPUT.
            if (e.key.repeat)
                break;
            // F11 is not swallowed: the app also gets it as "f11".
            if (e.key.keysym.sym == SDLK_F11)
                toggleFullscreen();
            engine.input().pressKey(keyName(e.key.keysym.sym));
            break;
        case SDL_TEXTINPUT:
            engine.input().queueText(e.text.text);
            break;
        default:
            break;
        }
    }

    // Mouse positions come in window points; the letterbox is the same in points and pixels.
    void pointer(Engine& engine, PointerEvent::Kind kind, int x, int y) {
        int w = 0, h = 0;
        // The size must be in points too: with pixels, a HiDPI window would give wrong positions.
        // At 1280×720 points the scale is 2/3, so (640, 360) becomes (960, 540). Nothing is
        // clamped here, so a click on a bar lands outside the canvas.
        SDL_GetWindowSize(m_window.get(), &w, &h);
        auto box = sdl::Letterbox::fit(static_cast<float>(w), static_cast<float>(h));
        engine.input().queuePointer({kind, box.toCanvas({static_cast<float>(x), static_cast<float>(y)}), 0});
    }

    void toggleFullscreen() {
        bool full = SDL_GetWindowFlags(m_window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(m_window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        m_drawer->invalidate();
    }

    void applyScreenSaver(bool keepAwake) {
        if (keepAwake == m_keepAwake)
            return;
        m_keepAwake = keepAwake;
        keepAwake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    }

    // Sleeps until the next frame is due. Vsync alone is not enough: frames that draw nothing
    // present nothing, and some drivers ignore vsync.
    void pace() {
        if (m_def.maxFps <= 0)
            return;
        const Uint64 frequency = SDL_GetPerformanceFrequency();
        const Uint64 period = frequency / static_cast<Uint64>(m_def.maxFps);
        // The deadline moves by one period from the last deadline, not from now, so small
        // oversleeps do not add up.
        m_nextFrame += period;
        Uint64 now = SDL_GetPerformanceCounter();
        if (now >= m_nextFrame) {
            // A frame late by up to one period keeps the schedule, so the next sleep is shorter
            // and the rate recovers.
            if (now - m_nextFrame > period)
                m_nextFrame = now; // far behind: do not try to catch up
            return;
        }
        // The difference cannot wrap, as now < m_nextFrame here. With a 10 MHz counter, 100000
        // ticks left are 100000 * 1000 / 10000000 = 10 ms; a fraction is dropped.
        SDL_Delay(static_cast<Uint32>((m_nextFrame - now) * 1000 / frequency));
    }

    // Declared first so that it is initialised before and destroyed after the members that need
    // SDL.
    sdl::LibraryUse m_library;
    WindowDef m_def;
    std::unique_ptr<SDL_Window, sdl::WindowDeleter> m_window;
    std::unique_ptr<SDL_Renderer, sdl::RendererDeleter> m_renderer;
    std::unique_ptr<sdl::FrameDrawer> m_drawer;
    bool m_keepAwake = false;
    Uint64 m_nextFrame = 0;
};

} // namespace

const std::string& windowFailure() {
    return s_windowFailure;
}

std::unique_ptr<RenderBackend> makeSdlWindowBackend(const WindowDef& def) {
    s_windowFailure.clear();
    auto backend = std::make_unique<SdlWindowBackend>(def);
    // Returning null destroys the backend, which also closes a window that opened before a later
    // step failed.
    if (!backend->ok())
        return nullptr;
    return backend;
}

} // namespace platform
