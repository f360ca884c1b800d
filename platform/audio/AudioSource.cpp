#include "platform/audio/AudioSource.h"

#include "platform/engine/Log.h"

#include <algorithm>

namespace platform {

AudioSource::~AudioSource() { stop(); }

void AudioSource::setDevice(AudioDevice* device) {
    if (device == m_device)
        return;
    stop();
    m_device = device;
}

void AudioSource::setClip(AudioClipPtr clip) {
    if (clip == m_clip)
        return;
    if (m_device && m_mainVoice != noVoice)
        m_device->stop(m_mainVoice);
    m_mainVoice = noVoice;
    m_clip = std::move(clip);
}

void AudioSource::setMute(bool mute) {
    m_mute = mute;
    applyVolume();
}

void AudioSource::setVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    applyVolume();
}

void AudioSource::applyVolume() {
    if (!m_device)
        return;
    if (m_mainVoice != noVoice)
        m_device->setVolume(m_mainVoice, effectiveVolume(1.0f));
    for (auto& shot : m_oneShots)
        m_device->setVolume(shot.voice, effectiveVolume(shot.scale));
}

void AudioSource::play() {
    ZV_FAIL_IF(!m_device, , "audio source \"" + m_name + "\": play() with no device; bind it to the engine's device");
    ZV_FAIL_IF(!m_clip, , "audio source \"" + m_name + "\": play() with no clip; assign one first");
    if (m_mainVoice != noVoice)
        m_device->stop(m_mainVoice);
    m_mainVoice = m_device->play({m_clip, m_loop, effectiveVolume(1.0f), this, m_name});
}

void AudioSource::playOneShot(const AudioClipPtr& clip, float volumeScale) {
    ZV_FAIL_IF(!m_device, , "audio source \"" + m_name + "\": playOneShot() with no device");
    ZV_FAIL_IF(!clip, , "audio source \"" + m_name + "\": playOneShot() with no clip");
    pruneOneShots();
    float scale = std::clamp(volumeScale, 0.0f, 1.0f);
    VoiceId voice = m_device->play({clip, false, effectiveVolume(scale), this, m_name});
    if (voice != noVoice)
        m_oneShots.push_back({voice, scale});
}

void AudioSource::stop() {
    if (m_device) {
        if (m_mainVoice != noVoice)
            m_device->stop(m_mainVoice);
        for (auto& shot : m_oneShots)
            m_device->stop(shot.voice);
    }
    m_mainVoice = noVoice;
    m_oneShots.clear();
}

bool AudioSource::isClipPlaying() const { return m_device && m_device->isPlaying(m_mainVoice); }

bool AudioSource::isPlaying() const {
    if (!m_device)
        return false;
    if (m_device->isPlaying(m_mainVoice))
        return true;
    return std::any_of(m_oneShots.begin(), m_oneShots.end(),
                       [this](const OneShot& shot) { return m_device->isPlaying(shot.voice); });
}

void AudioSource::pruneOneShots() {
    std::erase_if(m_oneShots, [this](const OneShot& shot) { return !m_device->isPlaying(shot.voice); });
}

} // namespace platform
