/*
 * Turns a source's settings and calls into device voices and remembers their ids: one for the main
 * clip and a list for overlapping one-shots. Methods that talk to the device first ask device(),
 * which gives nullptr once the device is destroyed, so the raw pointer is used only while its
 * lifetime token lives. Volume and mute changes reach running voices through applyVolume(), and
 * new voices start with the same effectiveVolume() formula.
 */
#include "platform/audio/AudioSource.h"

#include "platform/engine/Log.h"

#include <algorithm>

namespace platform {

AudioSource::~AudioSource() {
    stop();
}

void AudioSource::bind(AudioDevice* device) {
    m_device = device;
    m_lifetime = device ? device->lifetime() : std::weak_ptr<const void>{};
}

void AudioSource::setDevice(AudioDevice* device) {
    // Compares with device() rather than m_device, so a new device that happens to sit at a
    // destroyed one's address still gets bound.
    if (device == this->device())
        return;
    // Must come before bind(): the held voice ids mean something only to the old device.
    stop();
    bind(device);
}

void AudioSource::setClip(AudioClipPtr clip) {
    if (clip == m_clip)
        return;
    if (auto* dev = device(); dev && m_mainVoice != noVoice)
        dev->stop(m_mainVoice);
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
    auto* dev = device();
    if (!dev)
        return;
    if (m_mainVoice != noVoice)
        dev->setVolume(m_mainVoice, effectiveVolume(1.0f));
    // Each shot keeps its own scale so its gain can be worked out again: volume 0.5 with scale 0.4
    // gives 0.2, and mute gives 0.
    for (auto& shot : m_oneShots)
        dev->setVolume(shot.voice, effectiveVolume(shot.scale));
}

void AudioSource::play() {
    auto* dev = device();
    ZV_FAIL_IF(!dev, ,
               "audio source \"" + m_name + "\": play() with no device; bind it to the engine's device");
    ZV_FAIL_IF(!m_clip, , "audio source \"" + m_name + "\": play() with no clip; assign one first");
    if (m_mainVoice != noVoice)
        dev->stop(m_mainVoice);
    m_mainVoice = dev->play({m_clip, m_loop, effectiveVolume(1.0f), this, m_name});
}

void AudioSource::playOneShot(const AudioClipPtr& clip, float volumeScale) {
    auto* dev = device();
    ZV_FAIL_IF(!dev, , "audio source \"" + m_name + "\": playOneShot() with no device");
    ZV_FAIL_IF(!clip, , "audio source \"" + m_name + "\": playOneShot() with no clip");
    // Drops finished shots before adding one, so the list does not grow with every shot ever
    // played.
    pruneOneShots();
    float scale = std::clamp(volumeScale, 0.0f, 1.0f);
    VoiceId voice = dev->play({clip, false, effectiveVolume(scale), this, m_name});
    if (voice != noVoice)
        m_oneShots.push_back({voice, scale});
}

void AudioSource::stop() {
    if (auto* dev = device()) {
        if (m_mainVoice != noVoice)
            dev->stop(m_mainVoice);
        for (auto& shot : m_oneShots)
            dev->stop(shot.voice);
    }
    m_mainVoice = noVoice;
    m_oneShots.clear();
}

bool AudioSource::isClipPlaying() const {
    auto* dev = device();
    return dev && dev->isPlaying(m_mainVoice);
}

bool AudioSource::isPlaying() const {
    auto* dev = device();
    if (!dev)
        return false;
    if (dev->isPlaying(m_mainVoice))
        return true;
    return std::any_of(m_oneShots.begin(), m_oneShots.end(),
                       [dev](const OneShot& shot) { return dev->isPlaying(shot.voice); });
}

void AudioSource::pruneOneShots() {
    auto* dev = device();
    std::erase_if(m_oneShots, [dev](const OneShot& shot) { return !dev || !dev->isPlaying(shot.voice); });
}

} // namespace platform
