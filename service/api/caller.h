#pragma once

// Who is calling: the bearer token's account. Token problems (missing, malformed, unknown,
// expired, revoked) are the only 401 answers; an account that may not do this gets a 403.

#include "service/api/api_context.h"
#include "service/api/http_message.h"
#include "service/base/result.h"
#include "service/storage/account.h"
#include "service/storage/account_store.h"

namespace lanternby {

enum class Access {
  AnyStatus,     // suspended and deleted accounts too
  NotSuspended,  // onboarding, active, deleted
  OnboardingOrActive,
  ActiveOnly,
};

struct Caller {
  SessionRecord session;
  Account account;
};

// 401 "unauthorized"; 403 "account-suspended", "account-deleted", "account-inactive".
ApiResult<Caller> authenticateCaller(const HttpRequest&, ApiContext&, Access);

// Another person's account id from a path or a body, in lower case: "invalid-account-id" (400)
// when it is not a UUID, `selfError` (400) when it names the caller.
ApiResult<std::string> otherAccountId(const Caller&, std::string_view rawId, std::string_view selfError);

}  // namespace lanternby
