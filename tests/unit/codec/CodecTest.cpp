/*
 * Checks SdlImageCodec with generated pictures: intact images must come back with their size and
 * colours, and broken ones must give an error with a message. A synthetic RGBA picture is turned
 * into PNG bytes by SDL_image through a scratch file, or into JPEG bytes by the codec's own
 * encoder, and is then decoded and compared. The failure tests start from such good bytes, damage
 * a copy at known offsets or at random ones, and decode that. PNG is compared byte for byte, JPEG
 * by mean colour difference because it is lossy.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "platform/codec/ImageCheck.h"
#include "platform/codec/SdlImageCodec.h"
#include "tests/support/ScratchPath.h"

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A gradient with a varying alpha, so every channel is checked.
SpritePtr picture(int width, int height) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &(*pixels)[(static_cast<std::size_t>(y) * width + x) * 4];
            // Red ramps from 0 in the first column to 255 in the last. The max(1, ...) keeps the
            // one-pixel picture from dividing by zero: there x is 0 and the value is 0.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 90;
            // Alpha stays between 255 and 128, since (x + y) % 128 is at most 127. No pixel
            // becomes fully transparent.
            p[3] = static_cast<std::uint8_t>(255 - (x + y) % 128);
        }
    return Sprite::make("gradient", width, height, pixels);
}

// PNG bytes of a picture, written by SDL_image itself.
Bytes png(const Sprite& sprite) {
    // The surface borrows the sprite's pixels without copying them, so the sprite must outlive it,
    // and freeing the surface leaves the pixels alone. RGBA32 means the bytes R, G, B, A in memory
    // order on either endianness, which matches the layout picture() writes.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(sprite.pixels->data()), sprite.width,
                                           sprite.height, 32, sprite.width * 4, SDL_PIXELFORMAT_RGBA32);
    // The scratch name depends on the width alone, so pictures of equal width reuse one path. Each
    // call reads its file back and removes it before returning.
    std::string path = zvtest::scratchPath("codec_" + std::to_string(sprite.width) + ".png");
    EXPECT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

// Overwrites `width` bytes in place, most significant first, as PNG and JPEG store their numbers:
// 0xfff0 with width 2 writes ff, f0. The buffer is not grown, so at + width must lie within it.
void putBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int width = 4) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// The bytes without their last `count` (none left when there are fewer).
void dropLast(Bytes& bytes, std::size_t count) {
    bytes.resize(bytes.size() > count ? bytes.size() - count : 0);
}

// Offset of the first JPEG marker `marker` (its 0xFF byte), walking the segments from SOI.
std::size_t jpegSegment(const Bytes& jpeg, std::uint8_t marker) {
    std::size_t at = 2;
    // A segment's length field counts its own two bytes but not the two marker bytes, hence the
    // extra 2: a segment at offset 2 with length 16 is followed by one at 20. Without a match the
    // walk ends when fewer than four bytes remain.
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != marker)
        at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    return at;
}

// Mean absolute difference per channel value, on the 0 to 255 scale, over the first `channels`
// bytes of each pixel; 3 leaves alpha out. Both pictures are indexed by the size of `a`, so `b`
// must hold at least as many bytes.
double meanDifference(const Sprite& a, const Sprite& b, int channels) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels->size(); ++i)
        if (static_cast<int>(i % 4) < channels)
            sum += std::abs(int((*a.pixels)[i]) - int((*b.pixels)[i]));
    return sum / (a.pixels->size() / 4 * channels);
}

struct CodecFixture : testing::Test {
    SdlImageCodec codec;
};

} // namespace

// The smallest and a large picture, both formats: the size comes back, PNG exactly, JPEG closely.
TEST_F(CodecFixture, DecodesPngAndJpegFromOneToLargePictures) {
    // Side 1 reaches the divisor guard in picture(); side 4096 makes a buffer of 4096 * 4096 * 4 =
    // 67,108,864 bytes.
    for (int side : {1, 4096}) {
        SpritePtr original = picture(side, side);

        auto fromPng = codec.decode(png(*original), "avatar");
        ASSERT_TRUE(fromPng.ok()) << side << ": " << fromPng.error().message;
        EXPECT_EQ((*fromPng)->name, "avatar");
        ASSERT_EQ((*fromPng)->width, side);
        ASSERT_EQ((*fromPng)->height, side);
        EXPECT_EQ(*(*fromPng)->pixels, *original->pixels) << side;

        auto jpeg = codec.encodeJpeg(*original, 90);
        ASSERT_TRUE(jpeg.ok()) << jpeg.error().message;
        // The encoder's own output has to pass the structure check, so a check that is too strict
        // fails here on a good file.
        auto checked = checkJpegStructure(jpeg->data(), jpeg->size());
        EXPECT_TRUE(checked.ok()) << side << ": " << checked.message();
        auto fromJpeg = codec.decode(*jpeg);
        ASSERT_TRUE(fromJpeg.ok()) << side << ": " << fromJpeg.error().message;
        // These must stop the test on a mismatch, because meanDifference below reads both buffers
        // by the original's size.
        ASSERT_EQ((*fromJpeg)->width, side);
        ASSERT_EQ((*fromJpeg)->height, side);
        EXPECT_LT(meanDifference(*original, **fromJpeg, 3), 6.0) << side;
        EXPECT_EQ((*(*fromJpeg)->pixels)[3], 255) << "JPEG has no alpha: decoded opaque";
    }
}

// The profile picture's cache: encode at 75, decode, and the picture is the same size and close.
TEST_F(CodecFixture, JpegRoundTripAtQualitySeventyFive) {
    SpritePtr original = picture(256, 256);
    auto low = codec.encodeJpeg(*original, 10);
    auto jpeg = codec.encodeJpeg(*original, 75);
    ASSERT_TRUE(jpeg.ok() && low.ok());
    EXPECT_LT(low->size(), jpeg->size()) << "quality must change the output";
    auto decoded = codec.decode(*jpeg);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ((*decoded)->width, 256);
    EXPECT_EQ((*decoded)->height, 256);
    EXPECT_LT(meanDifference(*original, **decoded, 3), 8.0);
}

// Three kinds of unusable sprite: no pixel buffer, a 0 by 0 size, and a buffer shorter than its
// size claims (100 bytes where 16 * 16 * 4 = 1024 are needed). The last one requires comparing the
// buffer with the size before reading it.
TEST_F(CodecFixture, EncodeRefusesPicturesWithoutPixels) {
    auto artOnly = Sprite::make("art", 16, 16, nullptr, "svg:cup");
    auto empty = Sprite::make("empty", 0, 0, std::make_shared<const std::vector<std::uint8_t>>());
    auto short_ = Sprite::make("short", 16, 16, std::make_shared<const std::vector<std::uint8_t>>(100));
    for (const SpritePtr& sprite : {artOnly, empty, short_}) {
        auto out = codec.encodeJpeg(*sprite);
        EXPECT_FALSE(out.ok()) << sprite->name;
        if (!out.ok()) {
            EXPECT_FALSE(out.error().message.empty());
        }
    }
}

// Broken bytes of both kinds: an error that says what is wrong, never a hang, a crash or a picture.
TEST_F(CodecFixture, BadInputIsAnErrorNotAHang) {
    const Bytes goodPng = png(*picture(16, 16));
    auto encoded = codec.encodeJpeg(*picture(64, 48), 75);
    ASSERT_TRUE(encoded.ok());
    const Bytes goodJpeg = *encoded;
    // 0xc0 marks the baseline frame header. Its width field lies 7 bytes in, after the marker (2),
    // length (2), precision (1) and height (2), which is the offset the zero-width case
    // overwrites.
    const std::size_t frame = jpegSegment(goodJpeg, 0xc0);
    ASSERT_LT(frame, goodJpeg.size()) << "baseline frame header not found";

    struct Case {
        const char* what;
        const Bytes* base;
        std::function<void(Bytes&)> damage;
        const char* errorContains;
    };
    // PNG offsets: the signature takes 8 bytes and IHDR 25, giving 33, and the width sits at 8 + 4
    // + 4 = 16. In the JPEG, bytes 4 and 5 are the first segment's length, and the last two bytes
    // are the end marker.
    const Case cases[] = {
        // The chunk after IHDR starts at byte 33; this length hung SDL_image 2.6.
        {"PNG chunk length past the end", &goodPng, [](Bytes& b) { putBigEndian(b, 33, 16711686); },
         "past the end"},
        {"PNG cut before IEND", &goodPng, [](Bytes& b) { dropLast(b, 6); }, "PNG"},
        {"PNG too wide", &goodPng, [](Bytes& b) { putBigEndian(b, 16, maxImageSide + 1); }, "out of range"},
        {"PNG with damaged pixel data", &goodPng,
         [](Bytes& b) {
             // Starts at 33 + 8, past the length and type of the chunk after IHDR, and stops
             // before the 12 bytes of IEND. Those stay readable, and the expected error comes from
             // decoding.
             for (std::size_t i = 41; i < b.size() - 12; ++i)
                 b[i] ^= 0x5a;
         },
         "decode"},
        {"JPEG truncated in its scan", &goodJpeg, [](Bytes& b) { dropLast(b, 40); }, "truncated"},
        {"JPEG truncated in its headers", &goodJpeg, [](Bytes& b) { b.resize(300); }, "past the end"},
        {"JPEG without its end marker", &goodJpeg, [](Bytes& b) { dropLast(b, 2); }, "truncated"},
        {"JPEG segment length past the end", &goodJpeg, [](Bytes& b) { putBigEndian(b, 4, 0xfff0, 2); },
         "past the end"},
        {"JPEG of width zero", &goodJpeg, [frame](Bytes& b) { putBigEndian(b, frame + 7, 0, 2); },
         "out of range"},
        {"JPEG only its start marker", &goodJpeg, [](Bytes& b) { b.resize(4); }, "JPEG"},
        {"empty", &goodPng, [](Bytes& b) { b.clear(); }, "neither"},
        {"text", &goodPng,
         [](Bytes& b) {
             b.assign({'h', 'e', 'l', 'l', 'o'});
         },
         "neither"},
    };
    for (const Case& c : cases) {
        // Several cases share one base, so the damage goes to a copy.
        Bytes bytes = *c.base;
        c.damage(bytes);
        auto decoded = codec.decode(bytes);
        ASSERT_FALSE(decoded.ok()) << c.what;
        // Matching a fragment of the message ties each case to the reason for its refusal, so an
        // error raised for another reason fails the test.
        EXPECT_NE(decoded.error().message.find(c.errorContains), std::string::npos)
            << c.what << ": " << decoded.error().message;
    }
}

// Random damage to sound images: each either decodes or fails with a message; the loop ends.
TEST_F(CodecFixture, RandomlyDamagedImagesEndInAnAnswer) {
    auto jpeg = codec.encodeJpeg(*picture(32, 32), 75);
    ASSERT_TRUE(jpeg.ok());
    const Bytes bases[] = {png(*picture(32, 32)), *jpeg};
    // A fixed seed repeats the same damage on every run with the same standard library.
    std::mt19937 random(7);
    int refused = 0;
    for (const Bytes& base : bases)
        for (int i = 0; i < 300; ++i) {
            Bytes bytes = base;
            std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
            // Overwrites one to four bytes. A position may repeat or receive the value it already
            // had, so an image can survive, and success is accepted too.
            for (int k = 0; k < 1 + i % 4; ++k)
                bytes[where(random)] = static_cast<std::uint8_t>(random());
            // Every fifth image is also cut to between 0 and size - 1 bytes, so it is always
            // shorter than its base.
            if (i % 5 == 0)
                bytes.resize(where(random));
            auto decoded = codec.decode(bytes);
            if (!decoded.ok()) {
                ++refused;
                EXPECT_FALSE(decoded.error().message.empty());
            } else {
                EXPECT_GT((*decoded)->width, 0);
            }
        }
    // Guards against a vacuous pass: at least one of the 600 damaged images must have been
    // refused.
    EXPECT_GT(refused, 0);
}
