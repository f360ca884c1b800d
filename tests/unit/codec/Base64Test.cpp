#include <gtest/gtest.h>

#include "platform/codec/Base64.h"

using namespace platform;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x3e", "//4+"},
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(encodeBase64(bytesOf(plain)), encoded) << plain;
        auto decoded = decodeBase64(encoded);
        ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error().message;
        EXPECT_EQ(*decoded, bytesOf(plain)) << encoded;
    }
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
    std::vector<std::uint8_t> all;
    for (int length = 0; length < 260; ++length) {
        auto decoded = decodeBase64(encodeBase64(all));
        ASSERT_TRUE(decoded.ok()) << length;
        EXPECT_EQ(*decoded, all) << length;
        all.push_back(static_cast<std::uint8_t>(255 - length));
    }
}

// A damaged stored value is an error with a message, never a guess.
TEST(Base64, InvalidInputIsAnError) {
    const std::string_view invalid[] = {
        "Zg=",          // not a multiple of four
        "Zm9vY",        // not a multiple of four
        "Zg==Zg==",     // padding in the middle
        "Z===",         // too much padding
        "====",         // padding only
        "Zm9v\n",       // whitespace
        "Zm 9",         // whitespace inside
        "Zm9-",         // the URL-safe alphabet is not this one
        "Zg=a",         // padding before a digit
        "Zm9v\xc3\xa9", // not ASCII
        std::string_view("Zm\0v", 4),
    };
    for (std::string_view text : invalid) {
        auto decoded = decodeBase64(text);
        EXPECT_FALSE(decoded.ok()) << text;
        if (!decoded.ok()) {
            EXPECT_NE(decoded.error().message.find("Base64"), std::string::npos) << decoded.error().message;
        }
    }
}
