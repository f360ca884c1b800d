#pragma once

#include "board/GameManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Button.h"

namespace zarvello {

// Keeps "Next" pressable only when the next level is open: the selection and the results follow
// one rule, so a level shown locked cannot be reached from the results either.
class NextLevelGate final : public platform::Component {
  public:
    platform::Button* button = nullptr;
    void onEnable() override { refresh(); }
    void update() override { refresh(); }
    void refresh() {
        if (button)
            button->interactable = GameManager::nextLevelOpen();
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<NextLevelGate>("NextLevelGate").op("refresh", &NextLevelGate::refresh).build();
        return info;
    }
};

} // namespace zarvello
