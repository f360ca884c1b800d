#pragma once
// The flag picker: Example builds one long row of flag buttons, one per country code in the
// order of CountriesFlags::countryCodes; FlagButton is one of them and makes its code the
// player's flag. The chosen flag's outline is white, every other black.

#include <functional>
#include <string>

#include "platform/engine/Component.h"

namespace platform {
class Image;
}

namespace zarvello {

class FlagButton final : public platform::Component {
  public:
    platform::Image* flagSprite = nullptr;
    platform::Image* flagOutline = nullptr;
    std::string flagName;

    // The button's click.
    void activateFlag();
    // White for the chosen flag, black otherwise.
    void setChosen(bool chosen);

    const platform::ClassInfo& reflection() const override;
};

// Makes one flag button under a parent and returns it (the engine has no object copy, so the
// template is the builder function of one button).
using FlagButtonTemplate = std::function<FlagButton&(platform::GameObject& parent)>;

class Example final : public platform::Component {
  public:
    // Horizontal room of one flag in the row, and the row's extra width.
    static constexpr float flagPitch = 130;
    static constexpr float rowMargin = 60;

    FlagButtonTemplate buttonPrefab;
    platform::GameObject* buttonParent = nullptr;
    int buttonsCount = 254;

    void onStart() override;

    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello
