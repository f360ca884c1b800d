#pragma once
// The bar of four power-up buttons, shared by the single-player bar (PowerUpsManager) and the duel
// bar: buttons, labels and the per-level allowance. The effects belong to the board controller
// the bar reaches through board(); using a power-up never changes the profile.

#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"

namespace platform {
class Button;
class Text;
} // namespace platform

namespace zarvello {

class PowerUpBoard;

class PowerUpBar : public platform::Component {
  public:
    platform::Button* timePowerUpButton = nullptr;
    platform::Text* timePowerUpText = nullptr;
    platform::Button* zoomPowerUpButton = nullptr;
    platform::Text* zoomPowerUpText = nullptr;
    platform::Button* hintPowerUpButton = nullptr;
    platform::Text* hintPowerUpText = nullptr;
    platform::Button* autoFillPowerUpButton = nullptr;
    platform::Text* autoFillPowerUpText = nullptr;
    float totalHints = 0;
    float autoFillCards = 0;

    void onStart() override { initializePowerUps(); }

    void initializePowerUps();
    void zoomPowerUpButtonFun();
    void hintPowerUpButtonFun();
    void autoFillPowerUpTextFun();

  protected:
    PowerUpBar() = default;
    // The board controller of the running level or duel (its static instance), or null.
    virtual PowerUpBoard* board() const = 0;
    // Spends the extra time: the button goes, the label reads "Time: 0s" (the effect is the bar's).
    void spendTimeButton();

    template <class T> static platform::Reflect<T>& powerUpBarFields(platform::Reflect<T>& r) {
        return r
            .field("timePowerUpButton", static_cast<platform::Button * T::*>(&PowerUpBar::timePowerUpButton))
            .field("timePowerUpText", static_cast<platform::Text * T::*>(&PowerUpBar::timePowerUpText))
            .field("zoomPowerUpButton", static_cast<platform::Button * T::*>(&PowerUpBar::zoomPowerUpButton))
            .field("zoomPowerUpText", static_cast<platform::Text * T::*>(&PowerUpBar::zoomPowerUpText))
            .field("hintPowerUpButton", static_cast<platform::Button * T::*>(&PowerUpBar::hintPowerUpButton))
            .field("hintPowerUpText", static_cast<platform::Text * T::*>(&PowerUpBar::hintPowerUpText))
            .field("autoFillPowerUpButton",
                   static_cast<platform::Button * T::*>(&PowerUpBar::autoFillPowerUpButton))
            .field("autoFillPowerUpText",
                   static_cast<platform::Text * T::*>(&PowerUpBar::autoFillPowerUpText))
            .field("totalHints", static_cast<float T::*>(&PowerUpBar::totalHints))
            .field("autoFillCards", static_cast<float T::*>(&PowerUpBar::autoFillCards))
            .op("initializePowerUps", static_cast<void (T::*)()>(&PowerUpBar::initializePowerUps))
            .op("zoomPowerUpButtonFun", static_cast<void (T::*)()>(&PowerUpBar::zoomPowerUpButtonFun))
            .op("hintPowerUpButtonFun", static_cast<void (T::*)()>(&PowerUpBar::hintPowerUpButtonFun))
            .op("autoFillPowerUpTextFun", static_cast<void (T::*)()>(&PowerUpBar::autoFillPowerUpTextFun));
    }
};

// The single-player bar: the four power-ups of one level, acting on GameManager::instance.
class PowerUpsManager final : public PowerUpBar {
  public:
    void timePowerUpButtonFun();
    const platform::ClassInfo& reflection() const override;

  protected:
    PowerUpBoard* board() const override;
};

} // namespace zarvello
