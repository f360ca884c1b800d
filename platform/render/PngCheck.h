#pragma once
// A structural check of PNG bytes before any decoder sees them. SDL_image 2.6.3 loops forever on a
// PNG whose chunk length runs past the end of the data (its read callback ignores short reads), so
// every PNG that does not come from our own code is walked here first: each chunk must fit in the
// buffer, the first chunk is a 13-byte IHDR with sane dimensions, and IEND must be reached.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int maxPngSide = 8192;

// Empty when the structure is sound, else what is wrong.
std::string checkPngStructure(const std::uint8_t* data, std::size_t size);

} // namespace platform
