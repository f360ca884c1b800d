/*
 * Draws frames with SDL's software renderer into a surface in memory and leaves drawing, reading
 * back and counting to a FrameDrawer. The constructor builds surface, renderer and drawer in turn
 * and stops at the first failure, so ok() needs to look only at the drawer. makeOffscreenBackend
 * hands out an object only when that test holds, and the other methods use m_drawer and m_surface
 * unchecked on that ground.
 */
#include "platform/backends/offscreen/OffscreenBackend.h"

#include "platform/backends/sdl/FrameDrawer.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/engine/Log.h"
#include "platform/ui/Sprite.h"

namespace platform {

namespace {

class OffscreenBackend final : public RenderBackend {
  public:
    explicit OffscreenBackend(const WindowDef& def) : m_library(false) {
        registerArt(def.library ? *def.library : sprites(), def.art);
        if (!m_library.ok()) {
            debugLog("render: offscreen backend cannot start: " + m_library.error());
            return;
        }
        // ARGB8888: the target format of SDL's fast software blending paths.
        m_surface.reset(SDL_CreateRGBSurfaceWithFormat(0, std::max(def.width, 1), std::max(def.height, 1), 32,
                                                       SDL_PIXELFORMAT_ARGB8888));
        // A null surface leaves the renderer null as well, so the one test below reports either
        // failure.
        if (m_surface)
            m_renderer.reset(SDL_CreateSoftwareRenderer(m_surface.get()));
        if (!m_renderer) {
            debugLog(std::string("render: offscreen backend cannot start: ") + SDL_GetError());
            return;
        }
        m_drawer = std::make_unique<sdl::FrameDrawer>(m_renderer.get());
    }
    // The drawer goes before the renderer it draws through; the surface under that renderer is
    // freed only afterwards, with the members.
    ~OffscreenBackend() override {
        m_drawer.reset();
        m_renderer.reset();
    }
    bool ok() const { return m_drawer != nullptr; }

    const char* kind() const override { return "offscreen"; }
    EngineSystem& system() override { return *m_drawer; }
    Result<void> screenshot(const std::string& file) override { return m_drawer->screenshot(file); }
    Vec2 pixelSize() const override {
        return {static_cast<float>(m_surface->w), static_cast<float>(m_surface->h)};
    }
    long long framesDrawn() const override { return m_drawer->framesDrawn(); }
    // Only clears the drawn mark, as there is no window to show.
    void present(Engine&) override { m_drawer->takeDrawn(); }

  private:
    sdl::LibraryUse m_library;
    sdl::Surface m_surface;
    std::unique_ptr<SDL_Renderer, sdl::RendererDeleter> m_renderer;
    std::unique_ptr<sdl::FrameDrawer> m_drawer;
};

} // namespace

std::unique_ptr<RenderBackend> makeOffscreenBackend(const WindowDef& def) {
    auto backend = std::make_unique<OffscreenBackend>(def);
    if (!backend->ok())
        return nullptr;
    return backend;
}

} // namespace platform
