#pragma once

// Request bodies of the public profile endpoints, read with every rule checked.

#include "common/profile_link.h"
#include "service/base/result.h"

#include <string_view>
#include <vector>

namespace lanternby {

// PUT "/v1/me/profile-links": {links: [{url}, …]}, at most four, each recognised by the link
// rules and kept in their normalised form, no address twice. "invalid-profile-links" (400).
ApiResult<std::vector<ProfileLink>> parseProfileLinksRequest(std::string_view body);

// PUT "/v1/me/profile-history": {visible: boolean}. "invalid-profile-history" (400).
ApiResult<bool> parseProfileHistoryRequest(std::string_view body);

}  // namespace lanternby
