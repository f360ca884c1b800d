#pragma once
// The result type of the codec's decoders: the value, or an error whose message says what is wrong
// with the bytes. It is the room service's Result for now; a shared result type would replace
// these two names and nothing else.

#include <string>
#include <utility>

#include "nexo/protocol/Result.h"

namespace platform {

template <typename T> using CodecResult = nexo::Result<T>;

inline nexo::Error codecError(std::string message) {
    return nexo::makeError(nexo::ErrorCode::BadFrame, std::move(message));
}

} // namespace platform
