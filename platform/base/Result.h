#pragma once
// Result<T>: a value or an error that carries a message. Fallible boundaries (decoders of outside
// bytes, settings, reflection writes, driver requests) return it instead of an empty string, an
// out-parameter or an exception, and callers pass the error on with ZV_TRY.
//
//   platform::Result<int> parsePort(std::string_view text);
//   platform::Result<void> apply(...) {
//       ZV_TRY_ASSIGN(port, parsePort(text));   // returns the error, or declares `port`
//       ZV_TRY(check(port));                     // returns the error of a Result<void>
//       return {};                               // success
//   }
//
// The error type is a parameter so that a layer can carry more than the message (the room
// service's errors carry a protocol code); it needs only a `message` member.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    std::string message;
};

inline Error makeError(std::string message) {
    return Error{std::move(message)};
}

template <typename T, typename E = Error> class Result {
  public:
    using ValueType = T;
    using ErrorType = E;

    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}
    // Any value convertible to T (a string literal for Result<std::string>, a derived pointer).
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T> &&
                                                      !std::is_same_v<std::decay_t<U>, T> &&
                                                      !std::is_same_v<std::decay_t<U>, E>>>
    Result(U&& value) : m_state(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    const E& error() const { return std::get<1>(m_state); }
    const std::string& message() const { return error().message; }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

  private:
    std::variant<T, E> m_state;
};

// Success without a value, or an error.
template <typename E> class Result<void, E> {
  public:
    using ValueType = void;
    using ErrorType = E;

    Result() = default;
    Result(E error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return m_error; }
    const std::string& message() const { return m_error.message; }

  private:
    E m_error;
    bool m_failed = false;
};

} // namespace platform

// Returns the error of a Result-returning expression from the enclosing function (which returns a
// Result with the same error type); otherwise declares `var` holding the value.
#define ZV_TRY_ASSIGN(var, expr)                                                                             \
    auto var##_result = (expr);                                                                              \
    if (!var##_result.ok())                                                                                  \
        return var##_result.error();                                                                         \
    auto var = std::move(var##_result.value())

// Returns the error of a Result-returning expression (a Result<void>, or a value that is not needed).
#define ZV_TRY(expr)                                                                                         \
    do {                                                                                                     \
        if (auto zv_try_result_ = (expr); !zv_try_result_.ok())                                              \
            return zv_try_result_.error();                                                                   \
    } while (0)
