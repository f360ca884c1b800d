// The null backend: draws nothing and needs no library. Sprites still exist by name with their
// sizes (the art catalogue is registered without pixels), so game code and tests behave the same.
#include "platform/engine/Log.h"
#include "platform/render/RenderBackend.h"
#include "platform/ui/Sprite.h"

namespace platform {

namespace {

class NullRenderBackend final : public RenderBackend {
  public:
    explicit NullRenderBackend(const WindowDef& def)
        : m_size{static_cast<float>(def.width), static_cast<float>(def.height)} {
        registerArt(def.library ? *def.library : sprites(), def.art);
    }
    const char* kind() const override { return "null"; }
    EngineSystem& system() override { return m_system; }
    Result<void> screenshot(const std::string&) override {
        return makeError("the null backend draws nothing; use --renderer offscreen for screenshots");
    }
    Vec2 pixelSize() const override { return m_size; }

  private:
    EngineSystem m_system;
    Vec2 m_size;
};

} // namespace

std::unique_ptr<RenderBackend> makeNullRenderBackend(const WindowDef& def) {
    return std::make_unique<NullRenderBackend>(def);
}

} // namespace platform
