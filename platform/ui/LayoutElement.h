#pragma once
// Per-child settings for the layout group of its parent: leave the child out, or give it sizes
// (used where the group controls child sizes). A negative size means "not set".

#include "platform/engine/Component.h"

namespace platform {

class LayoutElement final : public Component {
  public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;

    const ClassInfo& reflection() const override;
};

} // namespace platform
