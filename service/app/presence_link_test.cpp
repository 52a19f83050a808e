// The presence channel as wired into the process: WebSocket upgrade at /presence, frames to and
// from the hub, the departure notice, and origin checks. The room rules themselves are the hub's
// and are tested there.

#include "service/testing/service_fixture.h"
#include "service/testing/websocket_client.h"

#include <gtest/gtest.h>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Every test that needs a live channel goes through authenticate(), which records failures with
// EXPECT and returns null. Callers must therefore ASSERT the client before using it.
class PresenceLinkTest : public ServiceFixture {
 protected:
  // Connects and authenticates; returns the client and the connection id it was given.
  std::unique_ptr<WebSocketClient> authenticate(const SignedIn& person, std::string* connectionId = nullptr) {
    std::string why;
    auto client = connectAndAuthenticate(service().port(), person.token, why);
    EXPECT_TRUE(client) << why;
    // ASSERT macros need a function returning void, so the helper has to leave by hand here before
    // it dereferences a null client.
    if (!client) return nullptr;
    auto answer = client->receiveType("authenticated", 10s);
    EXPECT_TRUE(answer);
    // When no answer arrives the caller's string stays as it was. A test that needs the id checks
    // that it is not empty.
    if (answer && connectionId) *connectionId = jsonText(parseJsonObject(*answer).value(), "connectionId").value_or("");
    return client;
  }
};

TEST_F(PresenceLinkTest, FramesReachTheHubAndItsAnswersComeBack) {
  auto ada = activePerson("Ada");
  auto client = authenticate(ada);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->sendText(R"({"t":"watch-lobby"})"));
  auto lobby = client->receiveType("lobby", 10s);
  ASSERT_TRUE(lobby);
  auto rooms = parseJsonObject(*lobby).value()["rooms"];
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(jsonText(rooms[0], "id"), "reading-room");

  // Frames on one connection are handled strictly in order.
  ASSERT_TRUE(client->sendText(R"({"t":"hello","roomId":"reading-room","zone":"Europe/Lisbon"})"));
  // Sent before the welcome has been read, so this also covers a client that does not wait between
  // its frames.
  ASSERT_TRUE(
      client->sendText(R"({"t":"sit","seatId":"tl3","activity":{"kind":"work","source":"manual"},"presence":"here"})"));
  EXPECT_TRUE(client->receiveType("welcome", 10s));
  auto sat = client->receiveType("you-sat", 10s);
  ASSERT_TRUE(sat);
  EXPECT_EQ(jsonText(parseJsonObject(*sat).value()["occupant"], "seatId"), "tl3");
}

TEST_F(PresenceLinkTest, TheDepartureNoticeActsOnlyOnTheCallersOwnConnection) {
  auto ada = activePerson("Ada");
  auto bob = activePerson("Bob");
  std::string connectionId;
  auto client = authenticate(ada, &connectionId);
  ASSERT_TRUE(client);
  ASSERT_FALSE(connectionId.empty());

  // One notice is reused under different identities, so only the token differs between the first
  // two requests.
  std::string notice = toJsonText(Json{{"connectionId", connectionId}, {"kind", "close"}});
  // Bob goes first, while Ada's connection is untouched. The 404 is then due to the caller and not
  // to a connection that has already gone.
  auto others = service().authorized("POST", "/v1/presence/departing", bob.token, notice);
  EXPECT_EQ(others.status, 404);
  EXPECT_EQ(errorOf(others), "unknown-connection");
  auto own = service().authorized("POST", "/v1/presence/departing", ada.token, notice);
  EXPECT_EQ(own.status, 200) << own.body;
  auto invalid = service().authorized("POST", "/v1/presence/departing", ada.token,
                                      toJsonText(Json{{"connectionId", connectionId}, {"kind", "sleep"}}));
  EXPECT_EQ(invalid.status, 400);
  EXPECT_EQ(errorOf(invalid), "invalid-departure");
  // Without a token the request is refused as unauthenticated, even though the connection id in it
  // is a real one.
  EXPECT_EQ(service().request("POST", "/v1/presence/departing", notice).status, 401);
}

TEST_F(PresenceLinkTest, PagesOfForeignOriginsCannotOpenTheChannel) {
  std::string why;
  // The refusal comes as a plain HTTP status in place of the upgrade, so connect() returns no
  // client and leaves the status in `why`.
  auto foreign =
      WebSocketClient::connect(service().port(), why, "/presence", {{"Origin", "https://elsewhere.example"}});
  EXPECT_FALSE(foreign);
  EXPECT_EQ(why, "status 403");
  auto desktop = WebSocketClient::connect(service().port(), why, "/presence", {{"Origin", "lanternby://app"}});
  EXPECT_TRUE(desktop) << why;
  // No Origin is passed here. The path alone decides, and it gives 404 rather than 403.
  auto wrongPath = WebSocketClient::connect(service().port(), why, "/elsewhere");
  EXPECT_FALSE(wrongPath);
  EXPECT_EQ(why, "status 404");
}

TEST_F(PresenceLinkTest, OversizedAndBinaryFramesCloseTheConnection) {
  auto ada = activePerson("Ada");
  auto binary = authenticate(ada);
  ASSERT_TRUE(binary);
  binary->sendBinary("\x01\x02");
  // 1003 is the WebSocket close code for a data type the endpoint does not accept. A timeout
  // yields no code and fails the comparison too.
  EXPECT_EQ(binary->waitClosed(5s), 1003);

  auto huge = authenticate(ada);
  ASSERT_TRUE(huge);
  // 204800 bytes of spaces: the size has to be what closes the connection, with 1009 (message too
  // big), before the content matters.
  huge->sendText(std::string(200 * 1024, ' '));
  auto code = huge->waitClosed(5s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1009);

  // The service is still there for everyone else.
  EXPECT_TRUE(authenticate(ada));
}

}  // namespace
}  // namespace lanternby::testing
