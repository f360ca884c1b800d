#pragma once
// The sound controller may be missing (a scene built alone in a test, a tool): every game sound
// goes through here and is skipped then.

#include "core/SoundController.h"

namespace zarvello::core {

template <class F> void playSound(F&& play) {
    if (SoundController::Static)
        play(*SoundController::Static);
}

inline void clickSound() {
    playSound([](SoundController& s) { s.PlayClickSound(); });
}

} // namespace zarvello::core
