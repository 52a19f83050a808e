/*
 * Drives the opening exchange on the presence channel for tests, each step building on the
 * connection from the one before. Failures come back as a null client with a reason, or as false.
 */
#include "service/testing/presence_steps.h"

#include "service/base/json.h"

namespace lanternby::testing {

using namespace std::chrono_literals;

std::unique_ptr<WebSocketClient> connectAndAuthenticate(int port, const std::string& token, std::string& why,
                                                        const std::string& clientVersion) {
  auto client = WebSocketClient::connect(port, why);
  if (!client) return nullptr;
  // Success means only that the frame was sent, not that the token was accepted.
  if (!client->sendText(toJsonText(Json{
          {"t", "authenticate"}, {"accessToken", token}, {"clientVersion", clientVersion}, {"protocolVersion", 1}}))) {
    why = "the authentication frame could not be sent";
    return nullptr;
  }
  return client;
}

std::unique_ptr<WebSocketClient> enterPlace(int port, const std::string& token, const std::string& placeId,
                                            std::string& why) {
  auto client = connectAndAuthenticate(port, token, why);
  if (!client) return nullptr;
  client->sendText(toJsonText(Json{{"t", "hello"}, {"roomId", placeId}, {"zone", "Europe/Lisbon"}}));
  // Waits up to 10 seconds for each message, so up to 20 in all. The answer to "authenticate" is
  // not checked, so a refused token also ends here, with this same reason.
  if (!client->receiveType("welcome", 10s) || !client->receiveType("doorway", 10s)) {
    why = "no welcome and doorway";
    return nullptr;
  }
  return client;
}

bool sitOn(WebSocketClient& client, const std::string& seatId) {
  client.sendText(toJsonText(Json{
      {"t", "sit"}, {"seatId", seatId}, {"activity", {{"kind", "work"}, {"source", "manual"}}}, {"presence", "here"}}));
  return client.receiveType("you-sat", 10s).has_value();
}

}  // namespace lanternby::testing
