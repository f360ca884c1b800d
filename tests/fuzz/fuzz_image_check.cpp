// Feeds arbitrary bytes to the structural image checks that stand before SDL_image. They must end
// on every input without reading past it (ASan watches), and whatever they pass must be a PNG or
// a JPEG by its signature.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/codec/ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so a read one byte past the input is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    bool png = platform::checkPngStructure(p, size).ok();
    bool jpeg = platform::checkJpegStructure(p, size).ok();
    bool any = platform::checkImageStructure(p, size).ok();
    platform::ImageFormat format = platform::sniffImageFormat(p, size);
    if (png && format != platform::ImageFormat::Png)
        std::abort();
    if (any && !(png || jpeg))
        std::abort();
    if (any && format == platform::ImageFormat::Unknown)
        std::abort();
    return 0;
}
