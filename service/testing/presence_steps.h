#pragma once

// The first steps on the presence channel that many tests take: connect, authenticate, enter a
// place, sit.

#include "service/testing/websocket_client.h"

#include <memory>
#include <string>

namespace lanternby::testing {

// A presence connection that has sent "authenticate" with the token (and this client version); the
// answer is left for the caller to read. Nothing (with the reason in `why`) when it does not open.
std::unique_ptr<WebSocketClient> connectAndAuthenticate(int port, const std::string& token, std::string& why,
                                                        const std::string& clientVersion = "0.1.10");
// Authenticated and scoped to the place, its welcome and doorway read; nothing (with the reason
// in `why`) when a step fails.
std::unique_ptr<WebSocketClient> enterPlace(int port, const std::string& token, const std::string& placeId,
                                            std::string& why);
// Sits with a plain "work" activity; false when "you-sat" does not come.
bool sitOn(WebSocketClient& client, const std::string& seatId);

}  // namespace lanternby::testing
