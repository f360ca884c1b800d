#pragma once
// A named PCM buffer: interleaved frames, mono or stereo, float or 16-bit, at one sample rate.
// Clips are immutable once made and shared (std::shared_ptr<const AudioClip>): a source, a
// device's voice and a backend's converted copy may all hold the same clip.
//
// Thread safety: immutable, so any thread may read a clip.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class SampleFormat { Float32, Int16 };

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
  public:
    // Interleaved samples; channels is 1 or 2. Float samples are nominally in [-1, 1].
    // Returns nullptr (with a log line) for a bad rate, channel count or a ragged last frame.
    static AudioClipPtr fromFloat(std::string name, int sampleRate, int channels, std::vector<float> samples);
    static AudioClipPtr fromInt16(std::string name, int sampleRate, int channels,
                                  std::vector<std::int16_t> samples);

    const std::string& name() const { return m_name; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    SampleFormat format() const { return m_format; }
    // Frames (one sample per channel each).
    std::size_t frames() const { return m_frames; }
    // Length in seconds: frames / sampleRate.
    double length() const { return static_cast<double>(m_frames) / m_sampleRate; }

    // One sample as a float in [-1, 1] whatever the stored format.
    float sample(std::size_t frame, int channel) const;
    // The stored data; the span of the other format is empty.
    std::span<const float> floatSamples() const { return m_float; }
    std::span<const std::int16_t> int16Samples() const { return m_int16; }

    // Use the factories; public only so std::make_shared can reach it.
    struct Private {};
    AudioClip(Private, std::string name, int sampleRate, int channels, SampleFormat format);

  private:
    static bool checkShape(const std::string& name, int sampleRate, int channels, std::size_t samples);

    std::string m_name;
    int m_sampleRate;
    int m_channels;
    SampleFormat m_format;
    std::size_t m_frames = 0;
    std::vector<float> m_float;
    std::vector<std::int16_t> m_int16;
};

} // namespace platform
