#pragma once

// The client's `Account` record, written from the stored account. The API and the presence
// channel write it the same way: the stored account becomes the hub's AccountRecord, which the
// hub's writer turns into JSON.

#include "service/base/json.h"
#include "service/presence/hub.h"
#include "service/storage/account.h"

namespace lanternby {

presence::AccountRecord accountRecord(const Account&);

// The name others see: the display name, "Someone" when it is blank (a reset name), at most 80
// code points (what contacts, profiles and mutes may carry).
std::string publicName(std::string_view displayName);

// Every member the client reads, absent optional ones as null, permissions as {ban, moderate}.
Json accountJson(const Account&);

}  // namespace lanternby
