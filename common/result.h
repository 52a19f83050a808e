// Errors as values, in all three programs. Every operation that can fail returns a Result<T> (a
// value or an Error); callers test it, or pass the error on with LANTERNBY_TRY. A program whose
// errors carry more (the service's HTTP status) names its own error type: Result<T, ApiError>.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lanternby {

// `code` is a short kebab-case code ("request-failed-503") or, from a platform, its message;
// `detail` is what a log needs beyond it and is never sent to a peer.
struct Error {
  std::string code;
  std::string detail = {};
  bool operator==(const Error&) const = default;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_state); }
  const T& value() const& { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(m_state); }
  T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : m_error(std::move(error)) {}
  bool ok() const { return !m_error; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return *m_error; }

 private:
  std::optional<E> m_error;
};

inline Error makeError(std::string code, std::string detail = {}) { return Error{std::move(code), std::move(detail)}; }

namespace result_detail {
template <class T, class E>
T takeValue(Result<T, E>&& result) {
  return std::move(result).value();
}
template <class E>
void takeValue(Result<void, E>&&) {}
}  // namespace result_detail

}  // namespace lanternby

// LANTERNBY_TRY(expression): evaluates a Result; on an error, returns that error from the enclosing
// function, otherwise yields the value (a GNU statement expression; g++ and clang both have them).
#define LANTERNBY_TRY(expression)                                           \
  ({                                                                        \
    auto lanternby_try_result = (expression);                               \
    if (!lanternby_try_result.ok()) return lanternby_try_result.error();    \
    ::lanternby::result_detail::takeValue(std::move(lanternby_try_result)); \
  })
