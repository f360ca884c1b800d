#pragma once
// Pre-scaling of RGBA8 pictures to their on-screen size. The software renderer scales every draw
// with nearest-neighbour sampling, which is slow and ugly; pictures from outside (flags, emoji) are
// therefore resampled once here: area averaging when shrinking, bilinear when growing, both on
// premultiplied alpha so transparent edges keep no dark fringe.

#include <cstdint>
#include <vector>

namespace platform {

// `source` holds width*height*4 bytes, rows packed (stride = width*4), channel order preserved.
std::vector<std::uint8_t> resampleRgba(const std::uint8_t* source, int width, int height, int stride,
                                       int newWidth, int newHeight);

} // namespace platform
