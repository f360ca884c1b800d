/*
 * Ties an AudioSource to the component callbacks: creation binds the engine's device and names the
 * source after its object's path, enabling may start the clip, and disabling or destroying stops
 * all its voices.
 */
#include "platform/audio/AudioSourceComponent.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"

namespace platform {

void AudioSourceComponent::onCreate() {
    m_source.setDevice(engine().services().audio);
    m_source.setName(gameObject().path());
}

void AudioSourceComponent::onEnable() {
    // Without the clip check, a source that has no clip yet would log a misuse line from play().
    if (m_source.playOnAwake && m_source.clip())
        m_source.play();
}

void AudioSourceComponent::onDisable() {
    m_source.stop();
}
void AudioSourceComponent::onDestroy() {
    m_source.stop();
}

const ClassInfo& AudioSourceComponent::reflection() const {
    // Built on the first call and shared by all instances.
    static const ClassInfo info = Reflect<AudioSourceComponent>("AudioSource")
                                      .op("clip", &AudioSourceComponent::clipName)
                                      .op("isPlaying", &AudioSourceComponent::playing)
                                      .op("mute", &AudioSourceComponent::muted)
                                      .op("play", &AudioSourceComponent::play)
                                      .op("stop", &AudioSourceComponent::stop)
                                      .build();
    return info;
}

} // namespace platform
