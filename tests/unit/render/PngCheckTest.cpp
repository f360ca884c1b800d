/*
 * Checks that damaged PNG data is refused with a message before it is decoded, first on bytes in
 * memory with checkPngStructure and then through the file loader. Both tests start from an
 * installed flag picture, break a copy of its bytes at fixed header offsets, and skip themselves
 * when the picture is absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/backends/sdl/ArtRasterizer.h"
#include "platform/codec/ImageCheck.h"
#include "tests/support/ScratchPath.h"

using namespace platform;

namespace {

// A file that cannot be opened yields an empty vector, which the tests take as the sign to skip.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores its integers with the high byte first. The caller must make sure that four bytes
// exist from `at` on; nothing is checked here.
void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

const std::string samplePng = "/usr/share/iso-flags-png-320x240/fr.png";

} // namespace

TEST(PngCheck, AcceptsAPackagePngAndRejectsBrokenStructure) {
    auto good = readFile(samplePng);
    if (good.empty())
        GTEST_SKIP() << "iso-flags-png-320x240 is not installed";
    auto checked = checkPngStructure(good.data(), good.size());
    EXPECT_TRUE(checked.ok()) << checked.message();

    // The chunk after IHDR starts at byte 33.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The signature takes bytes 0 to 7, then come IHDR's length at 8, its type at 12, the width at
    // 16 and the height at 20. IEND takes 12 bytes, so dropping 6 cuts it in half.
    const Case cases[] = {
        {"second chunk length past the end", [](auto& b) { putBigEndian(b, 33, 16711686); }},
        {"length above 2^31", [](auto& b) { putBigEndian(b, 33, 0x80000010u); }},
        {"truncated before IEND", [](auto& b) { b.resize(b.size() > 6 ? b.size() - 6 : 0); }},
        {"bad signature", [](auto& b) { b[1] = 'Q'; }},
        {"IHDR of wrong length", [](auto& b) { putBigEndian(b, 8, 12); }},
        {"absurd width", [](auto& b) { putBigEndian(b, 16, 100000); }},
        {"zero height", [](auto& b) { putBigEndian(b, 20, 0); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so damage does not add up.
        auto bytes = good;
        c.damage(bytes);
        auto refused = checkPngStructure(bytes.data(), bytes.size());
        ASSERT_FALSE(refused.ok()) << c.what;
        EXPECT_NE(refused.message(), "") << c.what;
    }
    auto none = checkPngStructure(nullptr, 0);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.message(), "");
}

// The length that hung SDL_image: the file loader refuses it before decoding and returns at once.
TEST(PngCheck, LoaderRejectsAChunkLengthPastTheEndWithoutHanging) {
    auto bytes = readFile(samplePng);
    if (bytes.empty())
        GTEST_SKIP() << "iso-flags-png-320x240 is not installed";
    putBigEndian(bytes, 33, 16711686);
    std::string path = zvtest::scratchPath("overrun.png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string error;
    auto surface = sdl::loadCheckedPng(path, error);
    EXPECT_EQ(surface, nullptr);
    // The wording shows that the length check refused the file, not some other failure such as a
    // missing file.
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    // The undamaged picture must still load, or a loader that refuses everything would pass.
    auto fine = sdl::loadCheckedPng(samplePng, error);
    ASSERT_NE(fine, nullptr) << error;
    EXPECT_EQ(fine->w, 320);
    EXPECT_EQ(fine->h, 240);
    std::remove(path.c_str());
}
