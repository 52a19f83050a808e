#pragma once

// Making a block, wherever it is asked for (the block list, a request's "block" answer, a report
// that also blocks): stored, the pair's conversations and the blocker's mute of the person
// removed, and the presence channel told.

#include "service/api/api_context.h"
#include "service/base/result.h"

#include <string>

namespace lanternby {

ApiResult<void> blockPerson(ApiContext&, const std::string& blockerId, const std::string& blockedId);

}  // namespace lanternby
