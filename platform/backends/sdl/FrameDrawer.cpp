/*
 * Turns the engine's state into a draw list and paints it only when it differs from the last one
 * or a redraw is forced. m_last must hold what was last drawn, since both the comparison and
 * screenshot() depend on it.
 */
#include "platform/backends/sdl/FrameDrawer.h"

#include <SDL_image.h>

#include "platform/backends/sdl/SdlHandles.h"

namespace platform::sdl {

void FrameDrawer::draw(Engine& engine) {
    m_next.clear();
    buildDrawList(engine, m_next);
    if (!m_forced && m_next == m_last)
        return;
    // Swapping keeps the storage of both lists; the old entries left in m_next are cleared at the
    // next call.
    m_last.swap(m_next);
    m_canvas.draw(m_last);
    m_forced = false;
    m_drawn = true;
    ++m_framesDrawn;
}

bool FrameDrawer::takeDrawn() {
    bool drawn = m_drawn;
    m_drawn = false;
    return drawn;
}

Result<void> FrameDrawer::screenshot(const std::string& file) {
    SDL_Renderer* renderer = m_canvas.renderer();
    m_canvas.draw(m_last);
    // takeDrawn() then reports this redraw too, though framesDrawn() does not count it.
    m_drawn = true;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0)
        return makeError(std::string("screenshot: no output to read: ") + SDL_GetError());
    Surface image = makeRgbaSurface(width, height);
    if (!image)
        return makeError(std::string("screenshot: ") + SDL_GetError());
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image->pixels, image->pitch) != 0)
        return makeError(std::string("screenshot: cannot read the frame: ") + SDL_GetError());
    if (IMG_SavePNG(image.get(), file.c_str()) != 0)
        return makeError("screenshot: cannot write " + file + ": " + IMG_GetError());
    return {};
}

} // namespace platform::sdl
