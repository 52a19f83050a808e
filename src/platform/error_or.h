// A value or an error text: how the host reports failures without exceptions.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace lanternby {

struct Error {
  std::string text;
};

template <typename T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : m_state(std::move(value)) {}
  ErrorOr(Error error) : m_state(std::move(error)) {}

  bool isError() const { return std::holds_alternative<Error>(m_state); }
  explicit operator bool() const { return !isError(); }

  T& value() { return std::get<T>(m_state); }
  const T& value() const { return std::get<T>(m_state); }
  T releaseValue() { return std::move(std::get<T>(m_state)); }
  const std::string& error() const { return std::get<Error>(m_state).text; }

 private:
  std::variant<T, Error> m_state;
};

// For operations that produce nothing but may fail.
struct Done {};

}  // namespace lanternby
