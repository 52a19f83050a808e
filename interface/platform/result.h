// Errors as values. The interface builds without exceptions: every operation that can fail
// returns a Result<T> (a value or an Error) and callers test it, or propagate it with TRY().
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lanternby {

// An error is a short kebab-case code ("request-failed-503") or, from a platform, its message.
struct Error {
  std::string text;
  bool operator==(const Error&) const = default;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_state); }
  const T& value() const& { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(m_state); }
  T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)) {}
  bool ok() const { return !m_error; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *m_error; }

 private:
  std::optional<Error> m_error;
};

inline Error makeError(std::string text) { return Error{std::move(text)}; }

}  // namespace lanternby

// TRY(expr): evaluates a Result; on error returns the error from the enclosing function,
// otherwise yields the value (GNU statement expression, supported by g++ and clang).
#define TRY(expression)                                \
  ({                                                   \
    auto _try_result = (expression);                   \
    if (!_try_result.ok()) return _try_result.error(); \
    std::move(_try_result).value();                    \
  })
