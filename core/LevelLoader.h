#pragma once
// The loading screen of the first scene: waits a second, then loads the next scene in the
// background and shows a fill bar with a percentage.

#include "platform/engine/Component.h"

namespace platform {
class Image;
class Text;
} // namespace platform

namespace zarvello {

class LevelLoader final : public platform::Component {
  public:
    platform::Image* loadingBarSlider = nullptr;
    platform::Text* loadingPercentageText = nullptr;
    // Wait one second before loading; true from the start and never cleared.
    static bool isWait;

    void LoadLevel(int sceneIndex);
    platform::Routine waitForFewSeconds(int sceneIndex);
    platform::Routine LoadSceneAsynchronously(int sceneIndex);

    // The text shown for a load progress (0…1 as the platform reports it; it stops at 0.9).
    static float fillFor(float progress);
    static std::string percentageText(float fill);

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
