#pragma once
// The engine component around an AudioSource: binds it to the engine's audio device when created,
// plays its clip when enabled if playOnAwake is set, and stops it when disabled or destroyed.

#include "platform/audio/AudioSource.h"
#include "platform/engine/Component.h"

namespace platform {

class AudioSourceComponent final : public Component {
  public:
    AudioSource& source() { return m_source; }
    const AudioSource& source() const { return m_source; }

    // Shorthands for the controller code that reads like the engine's audio API.
    void play() { m_source.play(); }
    void playOneShot(const AudioClipPtr& clip) { m_source.playOneShot(clip); }
    void stop() { m_source.stop(); }
    bool isPlaying() const { return m_source.isPlaying(); }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Read-only views for the driver and tests.
    std::string clipName() const { return m_source.clip() ? m_source.clip()->name() : std::string(); }
    bool playing() const { return m_source.isPlaying(); }
    bool muted() const { return m_source.mute(); }
    const ClassInfo& reflection() const override;

  private:
    AudioSource m_source;
};

} // namespace platform
