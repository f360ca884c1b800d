#pragma once
// Components that take part in the layout step (layout groups, size fitters, scroll views, the
// fill of sliders and scrollbars) register here while enabled, so the layout step visits only them
// instead of searching every object's components each frame.
//
// Thread safety: main thread only (like the handle table).

#include <cstddef>
#include <vector>

#include "platform/engine/Math.h"

namespace platform {

class Component;

class ILayoutController {
  public:
    // Size fitters run first, deepest objects first (a parent's preferred size may depend on its
    // children's); everything else runs after them, parents before children.
    enum class Phase { Fit, Place };

    virtual ~ILayoutController();
    virtual Phase layoutPhase() const { return Phase::Place; }
    // rect: the object's own rectangle in canvas space, scale not applied (layout space).
    virtual void applyLayout(const Rect& rect) = 0;
    // The component that carries this controller.
    virtual Component& layoutComponent() = 0;

    // Call from onEnable / onDisable.
    void registerLayout();
    void unregisterLayout();
    bool layoutRegistered() const { return m_registryIndex != npos; }

  private:
    friend class LayoutRegistry;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t m_registryIndex = npos;
};

class LayoutRegistry {
  public:
    static const std::vector<ILayoutController*>& all();

  private:
    friend class ILayoutController;
    static std::vector<ILayoutController*>& entries();
};

} // namespace platform
