#pragma once

// Building API answers: JSON bodies, and failures as {"error": "<kebab-case code>"}.

#include "service/api/http_message.h"
#include "service/base/json.h"
#include "service/base/result.h"

#include <cstdint>
#include <string_view>

namespace lanternby {

HttpResponse jsonResponse(int status, const Json& body);
HttpResponse errorResponse(int status, std::string_view code);
HttpResponse errorResponse(const ApiError&);
// 429 "rate-limited" with Retry-After in whole seconds.
HttpResponse rateLimitedResponse(std::int64_t retryAfterMs);

}  // namespace lanternby
