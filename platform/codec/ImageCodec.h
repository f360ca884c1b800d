#pragma once
// The image codec: PNG or JPEG bytes into a picture, a picture into JPEG bytes. Pictures are the
// ui model's Sprite with its own RGBA8 pixels, so a decoded image is shown like any other.
//
// Decoding never trusts its input: the bytes pass the structural check of ImageCheck.h first, and
// any failure is an error whose message says what is wrong; no input hangs or crashes it.
//
// Thread safety: implementations hold no state between calls and may be called from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/CodecResult.h"
#include "platform/ui/Sprite.h"

namespace platform {

class ImageCodec {
  public:
    virtual ~ImageCodec() = default;

    // PNG or JPEG, told apart by the signature, into an RGBA8 sprite called `name`. Either side is
    // at most maxImageSide pixels.
    virtual CodecResult<SpritePtr> decode(std::span<const std::uint8_t> bytes,
                                          std::string name = {}) const = 0;
    // A sprite with its own pixels as baseline JPEG; quality 1 (smallest) to 100 (best).
    virtual CodecResult<std::vector<std::uint8_t>> encodeJpeg(const Sprite& picture,
                                                              int quality = 75) const = 0;
    virtual std::string_view backendName() const = 0;
};

} // namespace platform
