#pragma once
// Keeps at most one of its toggles on (exactly one unless allowSwitchOff).

#include <vector>

#include "platform/engine/Component.h"

namespace platform {

class Toggle;

class ToggleGroup final : public Component {
  public:
    bool allowSwitchOff = false;

    const std::vector<Toggle*>& toggles() const { return m_toggles; }
    Toggle* activeToggle() const;
    bool anyTogglesOn() const { return activeToggle() != nullptr; }
    void setAllTogglesOff();

    ~ToggleGroup() override;
    const ClassInfo& reflection() const override;

  private:
    friend class Toggle;
    void add(Toggle* toggle);
    void remove(Toggle* toggle);
    // A member was switched on: the others go off.
    void toggledOn(Toggle* toggle);
    std::vector<Toggle*> m_toggles;
};

} // namespace platform
