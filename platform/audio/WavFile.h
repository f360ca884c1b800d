#pragma once
// Writes a clip as a 16-bit PCM WAV file, so synthesised sounds can be listened to and measured
// with outside tools (sox). No SDL.

#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The whole file in memory. Float samples are clamped to [-1, 1].
std::vector<std::uint8_t> encodeWav(const AudioClip& clip);
// False (with a log line) when the file cannot be written.
bool writeWav(const std::string& path, const AudioClip& clip);

} // namespace platform
