#pragma once
// The room service's Result<T>: the shared Result (platform/base/Result.h) with an error that
// also carries a protocol code. Decoders of outside bytes return it instead of throwing, so
// nothing escapes across the protocol API.

#include <string>
#include <utility>

#include "nexo/protocol/ErrorCode.h"
#include "platform/base/Result.h"

namespace nexo {

struct Error {
    ErrorCode code = ErrorCode::BadMessage;
    std::string message;
};

template <typename T> using Result = platform::Result<T, Error>;

inline Error makeError(ErrorCode code, std::string message) {
    return Error{code, std::move(message)};
}

} // namespace nexo

// Propagates the error of a Result-returning expression; otherwise yields its value.
#define NEXO_TRY(var, expr) ZV_TRY_ASSIGN(var, expr)
