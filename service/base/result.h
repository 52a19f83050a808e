// The service's errors: a short kebab-case code and the HTTP status an API answer carries, in the
// programs' one Result (common/result.h).
#pragma once

#include <string>
#include <utility>

#include "common/result.h"

namespace lanternby {

struct ApiError {
  std::string code;  // kebab-case, e.g. "invalid-profile"
  int status = 400;  // the HTTP status an API answer should carry
};

template <class T>
using ApiResult = Result<T, ApiError>;

inline ApiError apiError(std::string code, int status = 400) { return ApiError{std::move(code), status}; }

}  // namespace lanternby
