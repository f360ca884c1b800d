#pragma once
// Standard Base64 (RFC 4648 section 4: A-Z a-z 0-9 + /, padded with '='), both ways. The profile
// keeps its cached picture this way, and a stored value may be damaged, so decoding is strict:
// a character outside the alphabet (whitespace included), a length that is not a multiple of four,
// or padding anywhere but at the end is an error, never a guess.
//
// Thread safety: pure functions of their arguments.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/CodecResult.h"

namespace platform {

std::string encodeBase64(std::span<const std::uint8_t> bytes);
CodecResult<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

} // namespace platform
