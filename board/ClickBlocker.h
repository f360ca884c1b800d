#pragma once
// Swallows presses and clicks on its object so that they never reach a button below it in the
// hierarchy: the lock icon of a locked level button carries one, which keeps a locked level from
// being started while the button itself stays as the template made it.

#include <functional>

#include "platform/engine/Component.h"
#include "platform/ui/PointerHandlers.h"

namespace zarvello::board {

class ClickBlocker final : public platform::Component,
                           public platform::IPointerDownHandler,
                           public platform::IPointerUpHandler,
                           public platform::IPointerClickHandler {
  public:
    int swallowed = 0; // clicks stopped here (tests, the driver)
    // Run on each click stopped here: the scene tells the player why nothing happened.
    std::function<void()> onSwallowed;

    void onPointerDown(platform::PointerEventData&) override {}
    void onPointerUp(platform::PointerEventData&) override {}
    void onPointerClick(platform::PointerEventData&) override {
        ++swallowed;
        if (onSwallowed)
            onSwallowed();
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<ClickBlocker>("ClickBlocker")
                                                    .field("swallowed", &ClickBlocker::swallowed)
                                                    .build();
        return info;
    }
};

} // namespace zarvello::board
