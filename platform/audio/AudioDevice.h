#pragma once
// The audio backend seen by sources: voices that each play one clip, once or looping.
//
// A voice is named by a VoiceId that is never reused, so an id kept after its voice ended (or
// after the backend reused the mixer channel for another sound) simply reads as "not playing".
// Backends: NullAudioDevice (advances with advance(dt), records plays; the default for tests)
// and SdlAudioDevice (SDL2_mixer, real output).
//
// Thread safety: main thread only.

#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

using VoiceId = std::uint64_t;
constexpr VoiceId noVoice = 0;

struct VoiceDef {
    AudioClipPtr clip;
    // Loops until stopped; otherwise the voice ends after clip->length() seconds.
    bool loop = false;
    // Linear gain 0…1. Volume 0 is how a source mutes: the voice keeps advancing, silently.
    float volume = 1.0f;
    // Who asked, for test records and debugging only (the AudioSource); never dereferenced.
    const void* owner = nullptr;
    std::string ownerName;
};

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    // Starts a voice at the clip's first frame. Returns noVoice (with a log line) when the
    // clip is missing or no voice can be had.
    virtual VoiceId play(const VoiceDef& def) = 0;
    // Stops a voice; unknown or finished ids are ignored.
    virtual void stop(VoiceId voice) = 0;
    virtual void setVolume(VoiceId voice, float volume) = 0;
    virtual bool isPlaying(VoiceId voice) const = 0;
    virtual void stopAll() = 0;

    // Called once per frame by the engine with unscaled seconds: a paused game still plays its
    // sounds to the end. The null backend moves its voices on; a real device runs on its own clock.
    virtual void advance(double seconds) {}

    // "null" or "sdl": what the app reports and logs.
    virtual std::string_view backendName() const = 0;

    // Expires when the device is destroyed. Sources hold it so that a source outliving its
    // device (a scene torn down after the audio closed at exit) does nothing instead of crashing.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

  private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};

} // namespace platform
