#pragma once

// The client's `Account` record, written from the stored account.

#include "service/base/json.h"
#include "service/storage/account.h"

namespace lanternby {

// Every member the client reads, absent optional ones as null, permissions as {ban, moderate}.
Json accountJson(const Account&);

}  // namespace lanternby
