#pragma once
// The SDL2_mixer backend: real output. Every voice is a mixer channel: one-shots play once, a
// looping voice (the music) is a channel with endless loops, which SDL_mixer wraps without a gap.
// Mix_Music is not used: Mix_HaltMusic fires the music-finished hook, and one kind of voice
// keeps stop, mute and is-playing identical for music and effects.
//
// Clips are converted once to the device's format (SDL_AudioStream) and kept with the clip
// alive until the device closes, because Mix_QuickLoad_RAW does not copy its buffer.
//
// Limits: up to 64 simultaneous voices. Dependencies: SDL2, SDL2_mixer (this file only; the
// header is SDL-free). Thread safety: main thread only; SDL mixes on its own audio thread.

#include "platform/audio/AudioDevice.h"

#include <memory>

namespace platform {

struct SdlAudioDef {
    // Requested output; SDL may change rate and channel count (Mix_OpenAudio allows it).
    int frequency = 44100;
    int channels = 2;
    // Frames per mixing buffer: 1024 at 44.1 kHz is 23 ms of latency.
    int chunkSize = 1024;
    // Mixer channels to start with; doubled on demand up to 64.
    int mixChannels = 16;
};

// Opens SDL audio and the mixer. When either fails (no device, no driver) it logs
// "audio: no audio device (<reason>); sound is off" and returns a NullAudioDevice instead, so
// the game runs the same without sound.
std::unique_ptr<AudioDevice> openAudioDevice(const SdlAudioDef& def = {});

} // namespace platform
