#pragma once
// The part both SDL backends share: an EngineSystem that builds the frame's draw list, skips
// drawing when the list equals the last one drawn (an idle menu then costs almost nothing), draws
// through SdlCanvas, and reads the frame back for screenshots (before any present: the back buffer
// is undefined after SDL_RenderPresent).

#include <memory>
#include <string>

#include "platform/backends/sdl/SdlCanvas.h"
#include "platform/base/Result.h"
#include "platform/engine/Engine.h"
#include "platform/render/DrawList.h"

namespace platform::sdl {

class FrameDrawer final : public EngineSystem {
  public:
    explicit FrameDrawer(SDL_Renderer* renderer) : m_canvas(renderer) {}

    void draw(Engine& engine) override;
    // The next frame is drawn even when it looks the same (window resized or exposed).
    void invalidate() { m_forced = true; }
    // Whether something was drawn since the last call (so the frame needs presenting).
    bool takeDrawn();
    // Draws the last list again and writes it as a PNG; does not present.
    Result<void> screenshot(const std::string& file);
    long long framesDrawn() const { return m_framesDrawn; }
    SdlCanvas& canvas() { return m_canvas; }

  private:
    SdlCanvas m_canvas;
    DrawList m_last, m_next;
    bool m_forced = true;
    bool m_drawn = false;
    long long m_framesDrawn = 0;
};

} // namespace platform::sdl
