#include "platform/audio/NullAudioDevice.h"

#include "platform/engine/Log.h"

#include <algorithm>
#include <cmath>

namespace platform {

VoiceId NullAudioDevice::play(const VoiceDef& def) {
    ZV_FAIL_IF(!def.clip, noVoice, "audio: play without a clip; set the source's clip first");
    m_plays.push_back({def.clip->name(), def.owner, def.ownerName, def.loop, def.volume, m_time});
    // A clip with no frames has nothing to play; it counts as a play that ended at once.
    if (def.clip->frames() == 0)
        return noVoice;
    VoiceId id = m_nextId++;
    m_voices.push_back({id, def.clip, def.owner, def.loop, std::clamp(def.volume, 0.0f, 1.0f), 0.0});
    return id;
}

void NullAudioDevice::stop(VoiceId voice) {
    std::erase_if(m_voices, [voice](const VoiceState& v) { return v.id == voice; });
}

void NullAudioDevice::setVolume(VoiceId voice, float volume) {
    for (auto& v : m_voices)
        if (v.id == voice)
            v.volume = std::clamp(volume, 0.0f, 1.0f);
}

const NullAudioDevice::VoiceState* NullAudioDevice::voice(VoiceId id) const {
    for (auto& v : m_voices)
        if (v.id == id)
            return &v;
    return nullptr;
}

bool NullAudioDevice::isPlaying(VoiceId voice) const {
    return voice != noVoice && this->voice(voice) != nullptr;
}

bool NullAudioDevice::isOwnerPlaying(const void* owner) const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [owner](const VoiceState& v) { return v.owner == owner; });
}

void NullAudioDevice::stopAll() {
    m_voices.clear();
}

void NullAudioDevice::advance(double seconds) {
    if (!(seconds > 0.0))
        return;
    m_time += seconds;
    for (auto& v : m_voices) {
        v.position += seconds;
        if (v.loop)
            v.position = std::fmod(v.position, v.clip->length());
    }
    // A one-shot ends when its position reaches the clip's length: a 1.0 s clip played at t
    // reads as playing until t + 1.0 and as finished from then on. The slack absorbs the rounding
    // of summed frame times (sixty 1/60 s steps add up to slightly less than 1.0).
    constexpr double slack = 1e-9;
    std::erase_if(m_voices,
                  [](const VoiceState& v) { return !v.loop && v.position + slack >= v.clip->length(); });
}

} // namespace platform
