#pragma once
// A small Result<T>: the value or an error with a code and a text. Decoders of outside bytes
// return it instead of throwing, so nothing escapes across the protocol API.

#include <string>
#include <utility>
#include <variant>

#include "nexo/protocol/ErrorCode.h"

namespace nexo {

struct Error {
    ErrorCode code = ErrorCode::BadMessage;
    std::string message;
};

template <typename T> class Result {
  public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    const Error& error() const { return std::get<1>(m_state); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }

  private:
    std::variant<T, Error> m_state;
};

inline Error makeError(ErrorCode code, std::string message) {
    return Error{code, std::move(message)};
}

} // namespace nexo

// Propagates the error of a Result-returning expression; otherwise yields its value.
#define NEXO_TRY(var, expr)                                                                                  \
    auto var##_result = (expr);                                                                              \
    if (!var##_result.ok())                                                                                  \
        return var##_result.error();                                                                         \
    auto var = std::move(var##_result.value())
