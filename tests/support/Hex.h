#pragma once
// Bytes as lowercase hex, two digits a byte: how the tests show and pin wire bytes.

#include <string>

namespace zvtest {

inline std::string hexOf(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
        out += digits[c >> 4], out += digits[c & 15];
    return out;
}

} // namespace zvtest
