#pragma once
// The image codec on SDL_image (PNG and JPEG decode) and libjpeg-turbo (JPEG encode), the
// hardened decoders of the platform. Every input is walked by ImageCheck.h before SDL_image sees it,
// because SDL_image 2.6 hangs on some broken PNGs and silently fills truncated JPEGs with grey.
//
// Limits: 8-bit RGBA output; JPEG is encoded with 4:2:0 chroma subsampling; colour profiles and
// orientation tags are ignored. Dependencies: SDL2, SDL2_image, libturbojpeg (all linked privately).
// Thread safety: stateless; any thread.

#include "platform/codec/ImageCodec.h"

namespace platform {

class SdlImageCodec final : public ImageCodec {
  public:
    CodecResult<SpritePtr> decode(std::span<const std::uint8_t> bytes, std::string name = {}) const override;
    CodecResult<std::vector<std::uint8_t>> encodeJpeg(const Sprite& picture, int quality = 75) const override;
    std::string_view backendName() const override { return "sdl_image"; }
};

} // namespace platform
