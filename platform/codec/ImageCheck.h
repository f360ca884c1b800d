#pragma once
// Structural checks of image bytes before any decoder sees them. SDL_image 2.6.3 loops forever on
// a PNG whose chunk length runs past the end of the data (its read callback ignores short reads),
// and decodes a truncated JPEG into a half-grey picture without a word, so every image that does
// not come from our own code is walked here first.
//
// PNG: each chunk must fit in the buffer, the first chunk is a 13-byte IHDR with sane dimensions,
// and IEND must be reached. JPEG: SOI first, every marker segment's length fits, a frame header
// (SOF) with sane dimensions precedes the first scan, and the entropy-coded data ends in EOI.
//
// Thread safety: pure functions of their arguments.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Result.h"

namespace platform {

// The largest width or height accepted (a 8192x8192 RGBA picture is 256 MiB).
inline constexpr int maxImageSide = 8192;
inline constexpr int maxPngSide = maxImageSide;

enum class ImageFormat { Unknown, Png, Jpeg };

// Tells the format apart by its signature.
ImageFormat sniffImageFormat(const std::uint8_t* data, std::size_t size);

// Success when the structure is sound, else an error that says what is wrong and where.
Result<void> checkPngStructure(const std::uint8_t* data, std::size_t size);
Result<void> checkJpegStructure(const std::uint8_t* data, std::size_t size);
// The check of the sniffed format; an error for anything that is neither PNG nor JPEG.
Result<void> checkImageStructure(const std::uint8_t* data, std::size_t size);

} // namespace platform
