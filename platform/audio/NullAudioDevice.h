#pragma once
// The null audio backend: no output; voices advance only when advance(dt) is called, so a test
// can tell exactly which source plays what at each frame. It records every play for tests.
//
// Limits: no mixing, no sound. Dependencies: none (platform/engine/Log.h for misuse lines).
// Thread safety: main thread only.

#include "platform/audio/AudioDevice.h"

#include <vector>

namespace platform {

class NullAudioDevice final : public AudioDevice {
  public:
    struct PlayRecord {
        std::string clipName;
        const void* owner = nullptr;
        std::string ownerName;
        bool loop = false;
        float volume = 1.0f;
        // Device time (sum of advance() calls) when the play started.
        double atTime = 0.0;
    };
    struct VoiceState {
        VoiceId id = noVoice;
        AudioClipPtr clip;
        const void* owner = nullptr;
        bool loop = false;
        float volume = 1.0f;
        // Seconds into the clip; wraps for a looping voice.
        double position = 0.0;
    };

    VoiceId play(const VoiceDef& def) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    bool isPlaying(VoiceId voice) const override;
    void stopAll() override;
    void advance(double seconds) override;
    std::string_view backendName() const override { return "null"; }

    // Test views.
    const std::vector<PlayRecord>& plays() const { return m_plays; }
    void clearPlays() { m_plays.clear(); }
    const std::vector<VoiceState>& voices() const { return m_voices; }
    const VoiceState* voice(VoiceId id) const;
    // True while any voice started by owner is playing.
    bool isOwnerPlaying(const void* owner) const;
    double time() const { return m_time; }

  private:
    std::vector<VoiceState> m_voices;
    std::vector<PlayRecord> m_plays;
    VoiceId m_nextId = 1;
    double m_time = 0.0;
};

} // namespace platform
