// How the hub writes the records it sends: the `Account` and `Occupant` shapes the client
// validates, and frames as compact JSON texts.
#pragma once

#include <string>

#include "service/presence/hub.h"
#include "service/presence/records.h"

namespace lanternby::presence {

struct Occupancy;

Json accountJson(const AccountRecord& account);
// The name others see: the display name, or "Someone" while there is none.
std::string shownName(const AccountRecord& account);
Json occupantJson(const Occupancy& occupancy, const AccountRecord& account, bool you);
// One frame's text. Text that is not valid UTF-8 (it cannot come from a frame, but might from
// storage) is replaced rather than allowed to fail.
std::string frameText(const Json& frame);

// Dotted numeric versions: "0.1.10" is newer than "0.1.9"; a part that is not a number reads 0.
bool versionBelow(std::string_view version, std::string_view minimum);

std::string randomUuid();

}  // namespace lanternby::presence
