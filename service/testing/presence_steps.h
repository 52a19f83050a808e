#pragma once

// The first steps on the presence channel that many tests take: connect, authenticate, enter a
// place, sit.

#include "service/testing/websocket_client.h"

#include <memory>
#include <string>

namespace lanternby::testing {

// Authenticated and scoped to the place, its welcome and doorway read; nothing (with the reason
// in `why`) when a step fails.
std::unique_ptr<WebSocketClient> enterPlace(int port, const std::string& token, const std::string& placeId,
                                            std::string& why);
// Sits with a plain "work" activity; false when "you-sat" does not come.
bool sitOn(WebSocketClient& client, const std::string& seatId);

}  // namespace lanternby::testing
