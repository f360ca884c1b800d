#pragma once
// The flag picker: Example builds one long row of flag buttons, one per country code in the
// order of CountriesFlags::countryCodes; FlagButton is one of them and makes its code the
// player's flag. The chosen flag's outline is white, every other black.
//
// FlagFinder names the flag under the pointer or finger (otherwise the flag last jumped to, or the
// chosen one) and jumps by first letter: a letter (its FlagLetter button or its key) brings the
// next country whose name starts with it into the middle of the row, outlined in gold.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace platform {
class Image;
class ScrollRect;
class Text;
} // namespace platform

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
    // Gold while the finder points it out; back to the chosen look otherwise.
    void setMarked(bool marked);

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

class FlagFinder final : public platform::Component {
  public:
    // Shown while nothing is pointed at, jumped to or chosen.
    static constexpr const char* prompt = "Point at a flag to see its country";

    platform::ScrollRect* scroll = nullptr; // the row's scroll view
    platform::Text* nameText = nullptr;

    void onDisable() override;
    void lateUpdate() override;
    // Brings the next country (after the one jumped to last, wrapping) whose name begins with the
    // letter into view; false when no name begins with it.
    bool jumpTo(const std::string& letter);
    // The first letters that begin a country's name, in order ("A", "B", …).
    static std::vector<std::string> initials();

    const platform::ClassInfo& reflection() const override;

  private:
    std::vector<FlagButton*> buttons() const;
    void scrollTo(const FlagButton& button);
    void mark(FlagButton* button);

    platform::Ref<FlagButton> m_marked;   // the flag last jumped to
    platform::Ref<FlagButton> m_centring; // waiting for the row's first layout to be scrolled to
};

// One letter button of the finder.
class FlagLetter final : public platform::Component {
  public:
    std::string letter;
    void jump();
    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello
