#pragma once
// The result type of the codec's decoders: the value, or an error whose message says what is wrong
// with the bytes (the shared Result of platform/base).

#include <string>
#include <utility>

#include "platform/base/Result.h"

namespace platform {

template <typename T> using CodecResult = Result<T>;

inline Error codecError(std::string message) {
    return Error{std::move(message)};
}

} // namespace platform
