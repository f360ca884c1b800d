#pragma once
// One sound source: a main clip (play, loop, stop) plus any number of overlapping one-shots,
// all with the source's volume and mute. A plain class: the engine's audio-source component
// wraps it and calls play() from its enable step when playOnAwake is set.
//
// Lifetime: destroying a source stops what it plays. A source that outlives its device goes
// quiet (it notices through AudioDevice::lifetime()). Thread safety: main thread only.

#include "platform/audio/AudioDevice.h"

#include <string>
#include <vector>

namespace platform {

class AudioSource {
  public:
    explicit AudioSource(AudioDevice* device = nullptr) { bind(device); }
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Rebinding stops everything on the old device.
    void setDevice(AudioDevice* device);
    // The bound device, or nullptr when none is bound or it has been destroyed.
    AudioDevice* device() const { return m_lifetime.expired() ? nullptr : m_device; }

    // Assigning a different clip stops the main clip (one-shots go on); the same clip is a no-op.
    void setClip(AudioClipPtr clip);
    const AudioClipPtr& clip() const { return m_clip; }
    // Takes effect at the next play().
    void setLoop(bool loop) { m_loop = loop; }
    bool loop() const { return m_loop; }
    // A muted source keeps playing at volume 0, so unmuting resumes where the sound has got to.
    void setMute(bool mute);
    bool mute() const { return m_mute; }
    // Linear 0…1; applies at once to everything the source plays.
    void setVolume(float volume);
    float volume() const { return m_volume; }
    // Read by the wrapping component: start the clip when the source becomes active.
    bool playOnAwake = true;
    // For play records and logs ("SoundController/music").
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& name() const { return m_name; }

    // (Re)starts the main clip from its first frame. Without a clip or device: a log line.
    void play();
    // Plays clip once on top of whatever the source plays, cutting nothing. volumeScale
    // multiplies the source's volume for this play only.
    void playOneShot(const AudioClipPtr& clip, float volumeScale = 1.0f);
    // Stops the main clip and every one-shot.
    void stop();
    // True while the main clip or any one-shot is still playing.
    bool isPlaying() const;
    // True while the main clip alone plays.
    bool isClipPlaying() const;

  private:
    struct OneShot {
        VoiceId voice;
        float scale;
    };
    float effectiveVolume(float scale) const { return m_mute ? 0.0f : m_volume * scale; }
    void applyVolume();
    void pruneOneShots();
    void bind(AudioDevice* device);

    AudioDevice* m_device = nullptr;
    std::weak_ptr<const void> m_lifetime;
    AudioClipPtr m_clip;
    bool m_loop = false;
    bool m_mute = false;
    float m_volume = 1.0f;
    std::string m_name;
    VoiceId m_mainVoice = noVoice;
    std::vector<OneShot> m_oneShots;
};

} // namespace platform
