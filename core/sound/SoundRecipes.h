#pragma once
// The recipe of each game sound, as a Track. GameClips turns them into cached clips; tests and
// the WAV dump tool call them directly.

#include "core/sound/SoundSynth.h"

namespace zarvello::sound::recipes {

Track click();
Track cash();
// Exactly 1.0 s: a short tick, then silence. The level countdown plays one per second back to
// back, so the clip's length is the spacing of the ticks.
Track countdownTick();
Track warning();
Track stars();
Track coinCounting();
Track coinHit();
Track levelFailed();
Track levelCompleted();
Track lose();
Track receiveCoins();
// Seamless stereo loops.
Track menuMusic();
Track gameMusic();

} // namespace zarvello::sound::recipes
