/*
 * Converts between bytes and Base64 text by regrouping bits: three bytes and four 6-bit digits
 * both hold 24 bits, so each direction goes through one 32-bit word per group. The encoder indexes
 * the alphabet directly, while the decoder uses a reverse table derived from that same alphabet,
 * so the two cannot disagree.
 */
#include "platform/codec/Base64.h"

#include <array>

namespace platform {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t invalid = -1;

// Runs at compile time. Each byte outside the alphabet maps to -1, and that includes '=', so the
// decoder must deal with legitimate padding before it looks a character up.
constexpr std::array<std::int8_t, 256> makeReverse() {
    std::array<std::int8_t, 256> table{};
    table.fill(invalid);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto reverse = makeReverse();

} // namespace

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The first byte lands in the top bits: "Man" gives 0x4D616E, whose 6-bit parts 19, 22, 5,
        // 46 print as "TWFu".
        std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (rest == 2)
            v |= std::uint32_t(bytes[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

CodecResult<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return codecError("Base64 text of " + std::to_string(text.size()) +
                          " characters is not a multiple of 4");
    std::size_t padding = 0;
    // The length is a nonzero multiple of 4 here, so reading the second-last character stays in
    // bounds.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding shifts in zero bits so that the real bytes keep their places in the word. A
            // '=' anywhere else reaches the table and fails.
            if (last && k >= 4 - padding) {
                v <<= 6;
                continue;
            }
            std::int8_t digit = reverse[static_cast<unsigned char>(c)];
            if (digit == invalid)
                return codecError(std::string("Base64 text has ") +
                                  (c == '=' ? "padding" : "an invalid character") + " at position " +
                                  std::to_string(i + k));
            v = (v << 6) | static_cast<std::uint32_t>(digit);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (!last || padding < 2)
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (!last || padding < 1)
            out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

} // namespace platform
