#pragma once
// The duel's power-up bar: zoom, hints and auto-fill acting on the duel board. A duel has no clock
// to extend, so the bar shows no time button (its fields stay empty).

#include "board/PowerUpBar.h"

namespace zarvello {

class MultPowerUpsManager final : public PowerUpBar {
  public:
    const platform::ClassInfo& reflection() const override;

  protected:
    PowerUpBoard* board() const override;
};

} // namespace zarvello
