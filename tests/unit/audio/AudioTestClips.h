#pragma once
// Small clips for the audio tests: silence or a sine of a given length.

#include "platform/audio/AudioClip.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace audiotest {

constexpr int rate = 44100;

inline platform::AudioClipPtr tone(std::string name, double seconds, double frequency = 440.0,
                                   float amplitude = 0.5f) {
    auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] =
            amplitude *
            static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return platform::AudioClip::fromFloat(std::move(name), rate, 1, std::move(samples));
}

} // namespace audiotest
