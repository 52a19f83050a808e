#pragma once

// The client's `Account` record, written from the stored account. The API and the presence
// channel write it the same way: the stored account becomes the hub's AccountRecord, which the
// hub's writer turns into JSON.

#include "service/base/json.h"
#include "service/presence/hub.h"
#include "service/storage/account.h"

namespace lanternby {

presence::AccountRecord accountRecord(const Account&);

// Every member the client reads, absent optional ones as null, permissions as {ban, moderate}.
Json accountJson(const Account&);

}  // namespace lanternby
