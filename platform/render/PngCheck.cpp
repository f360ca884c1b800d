/*
 * Walks the chunks of a PNG in memory and returns the first structural problem, or an empty string
 * on reaching IEND. Checksums and compressed data are not examined, and bytes after IEND are
 * ignored.
 */
#include "platform/render/PngCheck.h"

#include <cstring>

namespace platform {

namespace {

std::uint32_t readBigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

} // namespace

std::string checkPngStructure(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 8 || std::memcmp(data, signature, 8) != 0)
        return "not a PNG (bad signature)";
    std::size_t offset = 8;
    bool first = true;
    while (true) {
        // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. `offset`
        // never passes `size`, so the subtraction cannot wrap.
        if (size - offset < 12)
            return "PNG ends inside a chunk header at byte " + std::to_string(offset);
        std::uint32_t length = readBigEndian(data + offset);
        const std::uint8_t* type = data + offset + 4;
        // Lengths above 2^31-1 are invalid by the format, whatever the buffer size.
        if (length > 0x7fffffffu || length > size - offset - 12)
            return "PNG chunk at byte " + std::to_string(offset) + " claims " + std::to_string(length) +
                   " bytes, past the end of the data";
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return "PNG does not start with a 13-byte IHDR chunk";
            std::uint32_t width = readBigEndian(data + offset + 8);
            std::uint32_t height = readBigEndian(data + offset + 12);
            if (width == 0 || height == 0 || width > maxPngSide || height > maxPngSide)
                return "PNG size " + std::to_string(width) + "x" + std::to_string(height) +
                       " is out of range";
            first = false;
        }
        // The length limit above keeps this 32-bit sum from wrapping, so each round moves forward.
        // A 13-byte IHDR at byte 8 puts the next chunk at 33.
        offset += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0)
            return {};
    }
}

} // namespace platform
