#pragma once
// The power-up shop: coins buy permanent upgrades of the four power-ups used in play (extra time,
// zoom, hint, auto-fill). The next upgrade of a power-up costs its level × powerUpPriceMultiplier
// coins; a player short of coins sees a warning for 2 seconds and nothing changes.

#include <array>
#include <string_view>

#include "platform/engine/Component.h"

namespace platform {
class Text;
}

namespace zarvello {

struct powerUps {
    platform::Text* powerLevelText = nullptr;
    platform::Text* powerDescriptionText = nullptr;
    platform::Text* powerUpgradePriceText = nullptr;
    static const platform::ClassInfo& classInfo();
};

class ShopPowerUpsManager final : public platform::Component {
  public:
    static constexpr double warningSeconds = 2.0;
    static constexpr std::string_view notEnoughCoins = "\"Not enough coins, buy some coins first\"";

    platform::Text* warningText = nullptr;
    // 0 extra time, 1 zoom, 2 hint, 3 auto-fill.
    std::array<powerUps, 4> powerUpObject{};

    void onStart() override { initializePowerUps(); }

    void initializePowerUps();
    void timePowerUpButtonFun(int buttonID);
    void zoomPowerUpButtonFun(int buttonID);
    void hintPowerUpButtonFun(int buttonID);
    void autoFillPowerUpButtonFun(int buttonID);
    platform::Routine showWarning();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    // Pays level × multiplier for one more level (and `durationStep` more seconds); false, with
    // the warning, when the coins do not reach.
    bool upgrade(int& level, int* duration, int durationStep);
};

// Shared by both shops: shows `warning` and clears it 2 seconds later (each wait clears the line).
platform::Routine clearWarningLater(platform::Text* warningText);

} // namespace zarvello
