#pragma once

#include "core/SoundController.h"
#include "core/sound/GameClips.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"

namespace zarvello {

// Fills in the sound controller's music once the loops are made. They are made on their own
// threads from the program's start (sound::startMakingClips) and take longer than the rest of the
// start-up, so the splash is shown at once and its music starts a few frames later, instead of
// the first frame waiting for them.
class MusicWhenMade final : public platform::Component {
  public:
    SoundController* sound = nullptr;

    void update() override {
        if (!sound) {
            setEnabled(false);
            return;
        }
        if (!sound->menuMusic)
            sound->menuMusic = sound::madeClip("menuMusic");
        if (!sound->gamePLayMusic)
            sound->gamePLayMusic = sound::madeClip("gamePLayMusic");
        if (sound->menuMusic && sound->gamePLayMusic) {
            sound->refreshMusic();
            setEnabled(false);
        }
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<MusicWhenMade>("MusicWhenMade").field("sound", &MusicWhenMade::sound).build();
        return info;
    }
};

} // namespace zarvello
