#pragma once
// The level-selection page of the menu: LevelManagerScript builds the strip of level buttons and
// pages it with next and previous; LevelButtonScript shows one level (number, best stars, lock)
// and starts it.

#include <array>
#include <functional>
#include <string>

#include "platform/engine/Component.h"

namespace platform {
class Button;
class ScrollRect;
class Scrollbar;
class Text;
} // namespace platform

namespace zarvello {

// Makes one copy of a template under a parent and returns it (the engine has no object copy, so a
// template is the builder function that made the original).
using ObjectTemplate = std::function<platform::GameObject&(platform::GameObject& parent)>;

class LevelManagerScript final : public platform::Component {
  public:
    static LevelManagerScript* instance;
    ObjectTemplate buttonPrefab;
    platform::GameObject* buttonParent = nullptr;
    int buttonsCount = 27;
    platform::ScrollRect* thisScrollRect = nullptr;
    platform::Scrollbar* Target = nullptr;
    float Step = 0.1f;
    platform::Button* nextButton = nullptr;
    platform::Button* previousButton = nullptr;

    // Width of one level button in the strip, and the strip's extra margin.
    static constexpr float buttonPitch = 286;
    static constexpr float stripMargin = 30;

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;
    void scrollNext();
    void scrollPrevoius();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

class LevelButtonScript final : public platform::Component {
  public:
    int level_ID = 0;
    std::string levelname;
    platform::Text* levelNameText = nullptr;
    // The number on the lock cover, so that a page of locked levels still says where it is.
    platform::Text* levelLockedNameText = nullptr;
    // Star displays for 0, 1, 2 and 3 stars; exactly one is shown.
    std::array<platform::GameObject*, 4> levelStarsGameObject{};
    platform::GameObject* level_Lock_Icon = nullptr;
    platform::GameObject* level_Unlock_Icon = nullptr;

    void onStart() override { updateButtonData(); }
    void updateButtonData();
    void selectLevelButtonFun();

    // Whether a zero-based level index has its unlock flag set (levels past the flags never do).
    static bool isUnlocked(int levelIndex);

    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello
