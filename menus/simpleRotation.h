#pragma once
// Spins an icon (the loading indicator) by a fixed angle every frame while its object is active,
// so its speed follows the frame rate: 0.5 degrees a frame is 30 degrees a second at 60 frames.

#include "platform/engine/Component.h"

namespace zarvello {

class simpleRotation final : public platform::Component {
  public:
    platform::GameObject* _mainIcon = nullptr;
    float _oneStepAngle = 0.5f;
    bool isLoaderActive = false;

    void onEnable() override { isLoaderActive = true; }
    void update() override;

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
