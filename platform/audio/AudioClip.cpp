/*
 * Builds clips from interleaved float or 16-bit samples and reads them back as floats. Both
 * factories check the shape first and return null on failure, then store the frame count and fill
 * the one vector that matches the format. sample() relies on that pairing to choose where to read.
 */
#include "platform/audio/AudioClip.h"

#include "platform/engine/Log.h"

namespace platform {

AudioClip::AudioClip(Private, std::string name, int sampleRate, int channels, SampleFormat format)
    : m_name(std::move(name)), m_sampleRate(sampleRate), m_channels(channels), m_format(format) {}

bool AudioClip::checkShape(const std::string& name, int sampleRate, int channels, std::size_t samples) {
    ZV_FAIL_IF(sampleRate < 8000 || sampleRate > 192000, false,
               "audio clip \"" + name + "\": sample rate must be 8000…192000 Hz");
    ZV_FAIL_IF(channels != 1 && channels != 2, false, "audio clip \"" + name + "\": use 1 or 2 channels");
    // The channel check must come first, as zero channels would divide by zero here. Seven stereo
    // samples are refused; an empty list passes and gives a clip of no frames.
    ZV_FAIL_IF(samples % static_cast<std::size_t>(channels) != 0, false,
               "audio clip \"" + name + "\": sample count is not a whole number of frames");
    return true;
}

AudioClipPtr AudioClip::fromFloat(std::string name, int sampleRate, int channels,
                                  std::vector<float> samples) {
    if (!checkShape(name, sampleRate, channels, samples.size()))
        return nullptr;
    auto clip =
        std::make_shared<AudioClip>(Private{}, std::move(name), sampleRate, channels, SampleFormat::Float32);
    // The count is taken before the move, which may leave the source vector empty.
    clip->m_frames = samples.size() / static_cast<std::size_t>(channels);
    clip->m_float = std::move(samples);
    return clip;
}

AudioClipPtr AudioClip::fromInt16(std::string name, int sampleRate, int channels,
                                  std::vector<std::int16_t> samples) {
    if (!checkShape(name, sampleRate, channels, samples.size()))
        return nullptr;
    auto clip =
        std::make_shared<AudioClip>(Private{}, std::move(name), sampleRate, channels, SampleFormat::Int16);
    clip->m_frames = samples.size() / static_cast<std::size_t>(channels);
    clip->m_int16 = std::move(samples);
    return clip;
}

float AudioClip::sample(std::size_t frame, int channel) const {
    std::size_t index = frame * static_cast<std::size_t>(m_channels) + static_cast<std::size_t>(channel);
    // The index is used only after this check, so positions outside the clip read as silence. In
    // stereo, frame 3 channel 1 is index 7.
    if (frame >= m_frames || channel < 0 || channel >= m_channels)
        return 0.0f;
    if (m_format == SampleFormat::Float32)
        return m_float[index];
    // Maps -32768 to exactly -1 and 32767 to just under 1; float samples are returned unchanged,
    // even beyond that range.
    return static_cast<float>(m_int16[index]) / 32768.0f;
}

} // namespace platform
