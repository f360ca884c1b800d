#pragma once
// Sizes its object to what the layout group on the same object needs (the content of a scroll
// view grows with its children). Fitters run before any group places children, deepest first.

#include "platform/engine/Component.h"
#include "platform/ui/LayoutController.h"

namespace platform {

class ContentSizeFitter final : public Component, public ILayoutController {
  public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    Phase layoutPhase() const override { return Phase::Fit; }
    void applyLayout(const Rect& rect) override;
    Component& layoutComponent() override { return *this; }
    void onEnable() override { registerLayout(); }
    void onDisable() override { unregisterLayout(); }
    const ClassInfo& reflection() const override;
};

} // namespace platform
