/*
 * Converts PNG or JPEG bytes to sprites with their own RGBA8 pixels, and such sprites to JPEG
 * bytes. Decoding runs the structural check, then SDL_image, then a conversion to one pixel
 * layout, and copies the rows out so that the sprite doesn't depend on an SDL surface. Encoding
 * checks the picture's size and pixel count before TurboJPEG reads its memory. Library failures
 * come back as errors with the library's own text, and the owning pointers free surfaces and the
 * encoder on every return.
 */
#include "platform/codec/SdlImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/codec/ImageCheck.h"

namespace platform {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct TurboDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Copies row by row because a surface's pitch may be larger than width * 4. The surface must have
// four bytes per pixel, as the converted one in decode has.
std::vector<std::uint8_t> packedRows(const SDL_Surface& surface) {
    std::size_t row = static_cast<std::size_t>(surface.w) * 4;
    std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(surface.h));
    for (int y = 0; y < surface.h; ++y)
        std::memcpy(&pixels[row * static_cast<std::size_t>(y)],
                    static_cast<const std::uint8_t*>(surface.pixels) +
                        static_cast<std::size_t>(y) * surface.pitch,
                    row);
    return pixels;
}

} // namespace

CodecResult<SpritePtr> SdlImageCodec::decode(std::span<const std::uint8_t> bytes, std::string name) const {
    ImageFormat format = sniffImageFormat(bytes.data(), bytes.size());
    if (auto checked = checkImageStructure(bytes.data(), bytes.size()); !checked.ok())
        return codecError(checked.message());
    // SDL takes the size as an int, so a larger buffer must be refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return codecError("image of " + std::to_string(bytes.size()) + " bytes is too large");
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_image close `source` whether or not loading succeeds. Unknown formats have
    // already failed the check, so anything but PNG is JPEG here.
    Surface decoded(IMG_LoadTyped_RW(source, 1, format == ImageFormat::Png ? "PNG" : "JPG"));
    if (!decoded)
        return codecError(std::string("image does not decode: ") + IMG_GetError());
    // RGBA32 means the bytes lie in R, G, B, A order on any machine; the decoded surface may be
    // paletted or have no alpha.
    Surface rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        return codecError(std::string("image does not convert to RGBA: ") + SDL_GetError());
    auto pixels = std::make_shared<const std::vector<std::uint8_t>>(packedRows(*rgba));
    return Sprite::make(std::move(name), rgba->w, rgba->h, std::move(pixels));
}

CodecResult<std::vector<std::uint8_t>> SdlImageCodec::encodeJpeg(const Sprite& picture, int quality) const {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > maxImageSide ||
        picture.height > maxImageSide)
        return codecError("picture size " + std::to_string(picture.width) + "x" +
                          std::to_string(picture.height) + " cannot be encoded");
    // With both sides limited to 8192 this is at most 268435456 bytes. A 100x50 picture needs
    // 20000.
    std::size_t need = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    if (!picture.pixels || picture.pixels->size() < need)
        return codecError("picture \"" + picture.name + "\" has no pixels of its own to encode");
    std::unique_ptr<void, TurboDeleter> encoder(tjInitCompress());
    if (!encoder)
        return codecError(std::string("JPEG encoder does not start: ") + tjGetErrorStr2(nullptr));
    // A null buffer with size 0 lets TurboJPEG allocate the output itself, which is why it is
    // released with tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    int failed =
        tjCompress2(encoder.get(), picture.pixels->data(), picture.width, picture.width * 4, picture.height,
                    TJPF_RGBA, &jpeg, &size, TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    if (failed) {
        // The text is copied while the encoder still exists, since it belongs to that handle.
        std::string error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder.get());
        tjFree(jpeg);
        return codecError(error);
    }
    std::vector<std::uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    return out;
}

} // namespace platform
