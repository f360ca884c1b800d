#pragma once
// Every clip of the game, synthesised in code on first use and cached for the whole run.
// A clip's name is the SoundController field it belongs in ("clickSound", "gamePLayMusic"…), so a
// builder can wire the controller's fields from this struct and logs name the same thing.
//
// Thread safety: makeClip() and gameClips() may be called from any thread; each clip is made once.

#include "platform/audio/AudioClip.h"

#include <span>
#include <string_view>

namespace zarvello::sound {

struct GameClips {
    platform::AudioClipPtr menuMusic;
    platform::AudioClipPtr gamePLayMusic;
    platform::AudioClipPtr clickSound;
    platform::AudioClipPtr timeCountDownSound;
    platform::AudioClipPtr warningSound;
    platform::AudioClipPtr coinCollectSoundClip;
    platform::AudioClipPtr StarsSound;
    platform::AudioClipPtr coinCountingSoundClip;
    platform::AudioClipPtr Cash;
    platform::AudioClipPtr levelFailedSoundClip;
    platform::AudioClipPtr Lose;
    platform::AudioClipPtr levelCompletedSoundClip;
    platform::AudioClipPtr receiveCoinsSoundClip;
};

// All clips (the first call makes whichever are not made yet: about the cost of the two loops).
const GameClips& gameClips();
// Starts making every clip on background threads and returns at once, so that a later
// gameClips() finds them made or nearly so. The app calls it first thing: the loops then take
// shape while the libraries, the profile and the backends start, instead of before the first
// frame. The threads are joined at exit.
void startMakingClips();
// One clip by its name; nullptr with a log line for a name that is not in clipNames().
platform::AudioClipPtr makeClip(std::string_view name);
// The clip if it is made already, else nullptr at once (it never waits, and never makes it).
platform::AudioClipPtr madeClip(std::string_view name);
// Every name makeClip() knows, music first.
std::span<const std::string_view> clipNames();

} // namespace zarvello::sound
