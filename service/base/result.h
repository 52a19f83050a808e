#pragma once

// Errors as values: a Result holds either a value or a short kebab-case error code.

#include <string>
#include <utility>
#include <variant>

namespace lanternby {

struct Error {
  std::string code;  // kebab-case, e.g. "invalid-profile"
  int status = 400;  // the HTTP status an API answer should carry
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::move(value)) {}
  Result(Error error) : m_value(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(m_value); }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<T>(m_value); }
  const T& value() const { return std::get<T>(m_value); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  const Error& error() const { return std::get<Error>(m_value); }

 private:
  std::variant<T, Error> m_value;
};

struct Ok {};
using Status = Result<Ok>;

inline Error makeError(std::string code, int status = 400) { return Error{std::move(code), status}; }

}  // namespace lanternby
