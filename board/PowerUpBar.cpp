/*
 * Handles presses on the four power-up buttons: a handler uses up some allowance, rewrites the
 * label and hands the effect to the running controller. initializePowerUps() has to come first,
 * since it copies the hint and auto-fill counts from PlayerInfo, and presses lower only those
 * copies. Time and zoom work once per setup, while hints and auto-fill last until their count runs
 * out.
 */
#include "board/PowerUpBar.h"

#include "board/GameManager.h"
#include "board/PowerUpLabels.h"
#include "core/NullSafe.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace zarvello {

using board::PowerUpLabels;

using core::setPressable;
using core::setText;

// Sets every count, label and button afresh from PlayerInfo, so calling it again restores the full
// allowance.
void PowerUpBar::initializePowerUps() {
    totalHints = static_cast<float>(PlayerInfo::hintPowerUp);
    autoFillCards = static_cast<float>(PlayerInfo::autoFillPowerUp);
    for (auto* button : {timePowerUpButton, zoomPowerUpButton, hintPowerUpButton, autoFillPowerUpButton})
        setPressable(button, true);
    setText(timePowerUpText, PowerUpLabels::time(PlayerInfo::timePowerUpDuration));
    setText(zoomPowerUpText, PowerUpLabels::zoom(PlayerInfo::zoomPowerUpDuration));
    setText(autoFillPowerUpText, PowerUpLabels::autoFillStart(autoFillCards));
    setText(hintPowerUpText, PowerUpLabels::hints(totalHints));
}

void PowerUpBar::spendTimeButton() {
    setPressable(timePowerUpButton, false);
    setText(timePowerUpText, PowerUpLabels::time(0));
    core::clickSound();
}

void PowerUpBar::zoomPowerUpButtonFun() {
    setPressable(zoomPowerUpButton, false);
    setText(zoomPowerUpText, PowerUpLabels::zoom(0));
    core::clickSound();
    if (PowerUpBoard* target = board())
        target->zoomCardPowerUp();
}

void PowerUpBar::hintPowerUpButtonFun() {
    totalHints -= 1;
    if (PowerUpBoard* target = board())
        target->revealCardHintPowerUp();
    setText(hintPowerUpText, PowerUpLabels::hints(totalHints));
    // Zero or less is written as 0, so the label cannot end on a negative count: from 1, one press
    // leaves 0 and a disabled button.
    if (totalHints <= 0) {
        setText(hintPowerUpText, PowerUpLabels::hints(0));
        setPressable(hintPowerUpButton, false);
    }
}

void PowerUpBar::autoFillPowerUpTextFun() {
    // A solved card waiting for the next deal cannot be filled again; the press costs nothing.
    if (PowerUpBoard* target = board(); target && target->isRunning() && !target->cardOpen())
        return;
    autoFillCards -= 1;
    if (PowerUpBoard* target = board())
        target->autoFillCardPowerUp();
    setText(autoFillPowerUpText, PowerUpLabels::autoFillUsed(autoFillCards));
    if (autoFillCards <= 0) {
        setText(autoFillPowerUpText, PowerUpLabels::autoFillUsed(0));
        setPressable(autoFillPowerUpButton, false);
    }
}

PowerUpBoard* PowerUpsManager::board() const {
    return GameManager::instance;
}

void PowerUpsManager::timePowerUpButtonFun() {
    spendTimeButton();
    GameManager* level = GameManager::instance;
    if (!level)
        return;
    float extra = static_cast<float>(PlayerInfo::timePowerUpDuration);
    // Both values grow by the same amount, so the difference between them is kept; additionalTime
    // is overwritten, not summed.
    level->timer += extra;
    level->timeLeft += extra;
    level->additionalTime = extra;
}

const platform::ClassInfo& PowerUpsManager::reflection() const {
    static const platform::ClassInfo info = [] {
        // powerUpBarFields() takes the builder by non-const reference, so it needs a named local;
        // the lambda provides one and still lets the static be initialised just once.
        platform::Reflect<PowerUpsManager> r("PowerUpsManager");
        powerUpBarFields(r).op("timePowerUpButtonFun", &PowerUpsManager::timePowerUpButtonFun);
        return r.build();
    }();
    return info;
}

} // namespace zarvello
