/*
 * Builds a WAV image in memory, a 44-byte header followed by interleaved 16-bit samples, and can
 * write it to disk. The small put helpers append to one growing byte vector, so the order of calls
 * in encodeWav() is the file layout.
 */
#include "platform/audio/WavFile.h"

#include "platform/engine/Log.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace platform {

namespace {

// Emits the low byte first by shifting, so the output is little-endian, as WAV requires, on any
// host.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Scales by 32767 on both sides, so 1.0 gives 32767, -1.0 gives -32767 and 0.5 gives 16384.
std::int16_t toInt16(float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

std::vector<std::uint8_t> encodeWav(const AudioClip& clip) {
    auto channels = static_cast<std::uint32_t>(clip.channels());
    auto dataBytes = static_cast<std::uint32_t>(clip.frames() * channels * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte tag and size: 100 stereo frames make 400 data bytes,
    // 436 here and a 444-byte file.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, static_cast<std::uint32_t>(clip.sampleRate()));
    put32(out, static_cast<std::uint32_t>(clip.sampleRate()) * channels * 2);
    put16(out, static_cast<std::uint16_t>(channels * 2));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (std::size_t frame = 0; frame < clip.frames(); ++frame)
        for (int c = 0; c < clip.channels(); ++c) {
            // 16-bit clips are copied straight through, avoiding a round trip through float.
            std::int16_t s = clip.format() == SampleFormat::Int16
                                 ? clip.int16Samples()[frame * channels + static_cast<std::size_t>(c)]
                                 : toInt16(clip.sample(frame, c));
            put16(out, static_cast<std::uint16_t>(s));
        }
    return out;
}

bool writeWav(const std::string& path, const AudioClip& clip) {
    auto bytes = encodeWav(clip);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since writing to a failed stream leaves it failed.
    ZV_FAIL_IF(!file, false,
               "audio: cannot write WAV file " + path + "; check the folder exists and is writable");
    return true;
}

} // namespace platform
