// makeRenderBackend(): picks the backend by name.
#include "platform/backends/offscreen/OffscreenBackend.h"
#include "platform/backends/sdl/SdlWindowBackend.h"
#include "platform/engine/Log.h"
#include "platform/render/RenderBackend.h"

namespace platform {

// Names must match exactly, including case. Callers must handle nullptr for a known name as well:
// the offscreen factory returns it when its surface or renderer cannot be made.
std::unique_ptr<RenderBackend> makeRenderBackend(const std::string& kind, const WindowDef& def) {
    if (kind == "sdl")
        return makeSdlWindowBackend(def);
    if (kind == "offscreen")
        return makeOffscreenBackend(def);
    if (kind == "null")
        return makeNullRenderBackend(def);
    debugLog("render: unknown backend \"" + kind + "\" (use sdl, offscreen or null)");
    return nullptr;
}

} // namespace platform
