#pragma once
// The base of everything drawn: a colour and whether it catches pointer hits. The component's own
// switch (enabled) hides it and stops it catching hits.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {

class Graphic : public Component {
  public:
    Color color = colors::white;
    bool raycastTarget = true; // catches pointer hits (the object is found by hit testing)

  protected:
    Graphic() = default;
};

} // namespace platform
