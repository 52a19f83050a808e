// The departure notice: when a browser page in a room is hidden or unloaded, the service is told
// over HTTP as well, with a request that outlives the page. Its answer is ignored.
#pragma once

#include <string_view>

#include "client_messages.h"
#include "interface/platform/http.h"

namespace lanternby::presence {

inline constexpr char kDeparturePath[] = "/v1/presence/departing";

void sendDepartureNotice(Http& http, std::string_view apiBase, std::string_view accessToken,
                         std::string_view connectionId, outgoing::PageExitKind kind);

}  // namespace lanternby::presence
