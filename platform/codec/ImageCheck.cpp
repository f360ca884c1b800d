/*
 * Walks PNG and JPEG bytes from marker to marker without decoding a pixel, and returns success or
 * the first error met. checkImageStructure picks the walker by signature, and each walker tests
 * the signature again because it can also be called directly. Both keep one offset that stays at
 * or below size, so the remaining length size - offset cannot wrap below zero. The JPEG walker
 * hands size headers to checkFrameHeader and compressed data to skipScan, which gives back the
 * offset where the segment walk resumes.
 */
#include "platform/codec/ImageCheck.h"

#include <cstring>

namespace platform {

namespace {

// Each byte is widened before the shift, since a byte promoted to int and shifted by 24 could
// reach the sign bit. Bytes 00 00 01 02 give 258. The caller must have checked that four bytes are
// there.
std::uint32_t readBigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t readBigEndian16(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 8) | p[1];
}

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The test for zero matters as much as the upper limit: 0 and 8193 fail, 1 and 8192 pass.
bool sideInRange(std::uint32_t side) {
    return side > 0 && side <= static_cast<std::uint32_t>(maxImageSide);
}

// JPEG markers.
constexpr std::uint8_t markerSoi = 0xd8, markerEoi = 0xd9, markerSos = 0xda, markerTem = 0x01;

// Restart markers stand alone, without a length field, so both the segment walk and skipScan step
// over them.
bool isRestart(std::uint8_t marker) {
    return marker >= 0xd0 && marker <= 0xd7;
}

// Start-of-frame markers carry the picture's size; C4 (DHT), C8 (JPG) and CC (DAC) share the range.
bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::string at(std::size_t offset) {
    return " at byte " + std::to_string(offset);
}

// Walks entropy-coded data from `offset` to the next marker that is not a stuffed byte or a
// restart; returns the offset of that marker's 0xFF, or size when the data ends first.
std::size_t skipScan(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    while (offset < size) {
        if (data[offset] != 0xff) {
            ++offset;
            continue;
        }
        std::size_t next = offset + 1;
        // A marker may be preceded by several 0xFF fill bytes; the byte after the run decides what
        // it is.
        while (next < size && data[next] == 0xff)
            ++next;
        if (next >= size)
            return size;
        // In 12 FF 00 34 FF D9, the FF 00 at offset 1 is data, so the walk goes on at offset 3 and
        // returns 4, where FF D9 starts.
        if (data[next] == 0x00 || isRestart(data[next])) {
            offset = next + 1;
            continue;
        }
        // This is the last 0xFF of the run, so the caller, which expects a 0xFF at its offset,
        // finds the marker right after it.
        return next - 1;
    }
    return size;
}

// `segment` points past the two length bytes and `length` excludes them. Byte 0 is the sample
// precision, then come height and width, two bytes each and height first, then the component
// count: six bytes in all.
Result<void> checkFrameHeader(const std::uint8_t* segment, std::uint32_t length, std::size_t offset) {
    if (length < 6)
        return makeError("JPEG frame header too short" + at(offset));
    std::uint32_t height = readBigEndian16(segment + 1);
    std::uint32_t width = readBigEndian16(segment + 3);
    if (!sideInRange(width) || !sideInRange(height))
        return makeError("JPEG size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is out of range");
    return {};
}

} // namespace

ImageFormat sniffImageFormat(const std::uint8_t* data, std::size_t size) {
    if (data && size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        return ImageFormat::Png;
    // The third byte is the 0xFF that opens the next marker.
    if (data && size >= 3 && data[0] == 0xff && data[1] == markerSoi && data[2] == 0xff)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

Result<void> checkPngStructure(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 8 || std::memcmp(data, pngSignature, 8) != 0)
        return makeError("not a PNG (bad signature)");
    std::size_t offset = 8;
    bool first = true;
    while (true) {
        // The smallest chunk takes 12 bytes: length, type and checksum, four each, around an empty
        // body.
        if (size - offset < 12)
            return makeError("PNG ends inside a chunk header at byte " + std::to_string(offset));
        std::uint32_t length = readBigEndian(data + offset);
        const std::uint8_t* type = data + offset + 4;
        // Lengths above 2^31-1 are invalid by the format, whatever the buffer size.
        if (length > 0x7fffffffu || length > size - offset - 12)
            return makeError("PNG chunk at byte " + std::to_string(offset) + " claims " +
                             std::to_string(length) + " bytes, past the end of the data");
        // The length of 13 was just shown to fit, so the reads of width and height below stay
        // inside the buffer.
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return makeError("PNG does not start with a 13-byte IHDR chunk");
            std::uint32_t width = readBigEndian(data + offset + 8);
            std::uint32_t height = readBigEndian(data + offset + 12);
            if (!sideInRange(width) || !sideInRange(height))
                return makeError("PNG size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " is out of range");
            first = false;
        }
        // A 13-byte IHDR moves the offset from 8 to 33. The length limit above keeps this 32-bit
        // sum from wrapping and the new offset within size.
        offset += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0)
            return {};
    }
}

Result<void> checkJpegStructure(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || data[0] != 0xff || data[1] != markerSoi)
        return makeError("not a JPEG (no start-of-image marker)");
    std::size_t offset = 2;
    bool seenFrame = false;
    while (true) {
        if (offset >= size)
            return makeError("JPEG ends before its end-of-image marker");
        if (data[offset] != 0xff)
            return makeError("JPEG has no marker" + at(offset));
        while (offset < size && data[offset] == 0xff)
            ++offset; // fill bytes
        if (offset >= size)
            return makeError("JPEG ends inside a marker");
        std::uint8_t marker = data[offset++];
        if (marker == markerEoi) {
            if (!seenFrame)
                return makeError("JPEG ends before its first scan");
            return {};
        }
        // These markers have no length field; reading one would take the next marker's bytes for a
        // length.
        if (isRestart(marker) || marker == markerTem)
            continue;
        if (marker == 0x00 || marker == markerSoi)
            return makeError("JPEG has a misplaced marker" + at(offset - 1));
        if (size - offset < 2)
            return makeError("JPEG ends inside a segment length" + at(offset));
        std::uint32_t length = readBigEndian16(data + offset);
        // The length counts its own two bytes, so less than 2 is impossible. This also keeps
        // length - 2 below from wrapping and makes every pass move forward.
        if (length < 2 || length > size - offset)
            return makeError("JPEG segment" + at(offset) + " claims " + std::to_string(length) +
                             " bytes, past the end of the data");
        if (isStartOfFrame(marker)) {
            ZV_TRY(checkFrameHeader(data + offset + 2, length - 2, offset));
            seenFrame = true;
        }
        // For a scan marker this skips just the scan's header; the compressed data after it has no
        // length and must be searched for its end.
        offset += length;
        if (marker == markerSos) {
            if (!seenFrame)
                return makeError("JPEG scan before its frame header" + at(offset));
            // A progressive JPEG has several scans, so the loop carries on with whatever marker
            // ended this one: tables, another scan or the end of the image.
            offset = skipScan(data, size, offset);
            if (offset >= size)
                return makeError("JPEG data ends inside a scan (truncated)");
        }
    }
}

Result<void> checkImageStructure(const std::uint8_t* data, std::size_t size) {
    switch (sniffImageFormat(data, size)) {
    case ImageFormat::Png:
        return checkPngStructure(data, size);
    case ImageFormat::Jpeg:
        return checkJpegStructure(data, size);
    case ImageFormat::Unknown:
        break;
    }
    return makeError("neither a PNG nor a JPEG");
}

} // namespace platform
