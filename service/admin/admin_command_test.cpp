// Operator commands against a real service: database changes that outlive a restart, and their
// live effect on open presence connections.

#include "service/testing/service_fixture.h"
#include "service/testing/websocket_client.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Each test runs operator commands and checks them by exit status, by what a later sign-in or show
// reports, and by what an already open connection receives. The service is a real process, so the
// waits are upper limits for messages to arrive, not fixed delays.
class AdminCommandTest : public ServiceFixture {
 protected:
  // Returns before the service's answer has been read: the caller must still wait for
  // "authenticated", or for "upgrade-required" when the version is too old. A failed connection is
  // reported with the text left in why.
  std::unique_ptr<WebSocketClient> connect(const SignedIn& person, const std::string& clientVersion = "0.1.10") {
    std::string why;
    auto client = connectAndAuthenticate(service().port(), person.token, why, clientVersion);
    EXPECT_TRUE(client) << why;
    return client;
  }

  // Reads the account through the show command rather than the HTTP API, so it also works after
  // the service has stopped. Output that is not a JSON object becomes an empty one, and the
  // caller's comparison then fails.
  Json accountOf(const SignedIn& person) {
    auto shown = admin({"show", person.id});
    EXPECT_EQ(shown.status, 0) << shown.err;
    return parseJsonObject(shown.out).value_or(Json::object());
  }
};

TEST_F(AdminCommandTest, GrantsAndRevokesOwnerPowersByIdOrKey) {
  auto ada = activePerson("Ada");
  auto client = connect(ada);
  // Sign-in must be complete before the grant runs, otherwise the test would not prove that a
  // connection already open is told of the change.
  ASSERT_TRUE(client->receiveType("authenticated", 10s));

  auto granted = admin({"grant", ada.id, "moderate"});
  ASSERT_EQ(granted.status, 0) << granted.err;
  // The whole object is compared, so granting one power must leave the other untouched.
  EXPECT_EQ(accountOf(ada)["permissions"], (Json{{"ban", false}, {"moderate", true}}));
  // The open connection hears about it at once.
  auto pushed = client->receiveType("account", 10s);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(parseJsonObject(*pushed).value()["account"]["permissions"]["moderate"], true);

  // The public key names the same account as the id. From {ban false, moderate true} this grant
  // leads to both true, and the revoke by id then leaves only ban.
  ASSERT_EQ(admin({"grant", ada.identity.publicKeyText(), "ban"}).status, 0);
  ASSERT_EQ(admin({"revoke", ada.id, "moderate"}).status, 0);
  auto session = signIn(ada.identity).session;
  EXPECT_EQ(session["account"]["permissions"], (Json{{"ban", true}, {"moderate", false}}));
}

TEST_F(AdminCommandTest, SuspensionRemovesThePersonAtOnceAndEndsOnItsOwn) {
  auto ada = activePerson("Ada");
  auto client = connect(ada);
  ASSERT_TRUE(client->receiveType("authenticated", 10s));

  auto suspended = admin({"suspend", ada.id, "--for", "1h", "--reference", "LB-TEST0001"});
  ASSERT_EQ(suspended.status, 0) << suspended.err;
  // The notice has to be read before the close is checked: the person is told the reference and
  // the end time first, then disconnected.
  auto banned = client->receiveType("account-banned", 10s);
  ASSERT_TRUE(banned);
  auto message = parseJsonObject(*banned).value();
  EXPECT_EQ(jsonText(message, "reference"), "LB-TEST0001");
  EXPECT_TRUE(jsonText(message, "until"));
  EXPECT_TRUE(client->waitClosed(5s));

  // Its tokens were revoked; a new session shows the suspension; the API refuses it.
  EXPECT_EQ(service().authorized("GET", "/v1/me/blocks", ada.token).status, 401);
  // Signing in still works while suspended, which lets the client show the reason. The two
  // refusals differ: the revoked token gets 401, while the new, valid token gets 403 with
  // "account-suspended".
  auto during = signIn(ada.identity);
  EXPECT_EQ(jsonText(during.session["account"], "status"), "temporarily_banned");
  EXPECT_EQ(jsonText(during.session["account"], "banReference"), "LB-TEST0001");
  auto refused = service().authorized("PUT", "/v1/me/profile", during.token, R"({"displayName":"Ada"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(errorOf(refused), "account-suspended");

  // When the hour has passed the account is active again.
  ASSERT_EQ(admin({"clock-offset", "3600001"}).status, 0);
  // The offset of 3600001 ms is the suspension's hour (3600000 ms) plus one millisecond, so the
  // account turns active with no lift command.
  EXPECT_EQ(jsonText(signIn(ada.identity).session["account"], "status"), "active");
}

TEST_F(AdminCommandTest, LiftAndPermanentBan) {
  auto ada = activePerson("Ada");
  // An end this far away cannot pass during the test, so only the lift explains the active status
  // below.
  ASSERT_EQ(admin({"suspend", ada.id, "--until", "2099-01-01T00:00:00Z"}).status, 0);
  auto lifted = admin({"lift", ada.id});
  ASSERT_EQ(lifted.status, 0) << lifted.err;
  EXPECT_EQ(jsonText(signIn(ada.identity).session["account"], "status"), "active");
  EXPECT_EQ(admin({"lift", ada.id}).status, 1);  // nothing to lift

  ASSERT_EQ(admin({"ban", ada.id}).status, 0);
  auto after = signIn(ada.identity).session["account"];
  EXPECT_EQ(jsonText(after, "status"), "permanently_banned");
  // No --reference was given, so the command has to supply one itself. A missing reference becomes
  // empty text here and fails the prefix check.
  EXPECT_TRUE(jsonText(after, "banReference").value_or("").starts_with("LB-"));
  EXPECT_TRUE(after["banUntil"].is_null());
}

TEST_F(AdminCommandTest, ClosingAPlaceActsLiveAndSurvivesARestart) {
  auto ada = activePerson("Ada");
  auto client = connect(ada);
  ASSERT_TRUE(client->receiveType("authenticated", 10s));
  ASSERT_EQ(admin({"close-place", "reading-room-2"}).status, 0);
  // The connection was opened before the place closed, so the refusal shows that the running
  // service took up the change without a restart.
  client->sendText(R"({"t":"hello","roomId":"reading-room-2","zone":"UTC"})");
  auto refused = client->receiveType("error", 10s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(jsonText(parseJsonObject(*refused).value(), "reason"), "room-closed");

  // Restart on the same data: still closed.
  auto dataDir = service().dataDir();
  ServiceProcess::Options options;
  // The second process shares nothing with the first but this directory, so a place that is still
  // closed must have been read from stored data.
  options.dataDir = dataDir;
  std::string why;
  client.reset();
  // Keep the first process's data directory alive while it restarts on it.
  auto first = std::move(m_service);
  ASSERT_TRUE(first->stop(SIGTERM, 5s));
  // The new process takes the fixture's slot, so signIn, connect and admin below reach it and not
  // the stopped one.
  m_service = ServiceProcess::start(options, why);
  ASSERT_TRUE(m_service) << why;
  auto again = signIn(ada.identity);
  auto second = connect(again);
  ASSERT_TRUE(second->receiveType("authenticated", 10s));
  // Asked for once only: the first lobby message answers this request, and the one after
  // reopen-place arrives unasked because the connection is still watching.
  second->sendText(R"({"t":"watch-lobby"})");
  auto lobby = second->receiveType("lobby", 10s);
  ASSERT_TRUE(lobby);
  Json rooms = parseJsonObject(*lobby).value()["rooms"];
  // Two of three places remain. The count shows that just one is gone and the loop shows which;
  // after reopening the count is 3 again.
  EXPECT_EQ(rooms.size(), 2u);
  for (const auto& room : rooms) EXPECT_NE(jsonText(room, "id"), "reading-room-2");

  ASSERT_EQ(admin({"reopen-place", "reading-room-2"}).status, 0);
  auto reopened = second->receiveType("lobby", 10s);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(parseJsonObject(*reopened).value()["rooms"].size(), 3u);

  // A well-formed command naming something that does not exist fails with 1; status 2 is kept for
  // usage errors.
  auto unknown = admin({"close-place", "no-such-place"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown place"), std::string::npos) << unknown.err;
}

TEST_F(AdminCommandTest, MinimumVersionTurnsOlderClientsAway) {
  auto ada = activePerson("Ada");
  ASSERT_EQ(admin({"minimum-version", "0.2.0"}).status, 0);
  // Version 0.1.10 is below 0.2.0 because the middle number decides, 1 against 2. The connection
  // itself still opens, and the refusal comes as a message on it.
  auto old = connect(ada, "0.1.10");
  auto refused = old->receiveType("upgrade-required", 10s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(jsonText(parseJsonObject(*refused).value(), "minimumVersion"), "0.2.0");
  auto current = connect(ada, "0.2.0");
  EXPECT_TRUE(current->receiveType("authenticated", 10s));
  ASSERT_EQ(admin({"minimum-version", "--clear"}).status, 0);
  // Even older than the version refused above, so getting in proves that the minimum is gone and
  // not merely lowered to 0.1.10.
  EXPECT_TRUE(connect(ada, "0.1.0")->receiveType("authenticated", 10s));
  EXPECT_EQ(admin({"minimum-version", "latest"}).status, 2);
}

TEST_F(AdminCommandTest, HandOffReachesEveryConnection) {
  auto ada = activePerson("Ada");
  auto bob = activePerson("Bob");
  auto first = connect(ada), second = connect(bob);
  ASSERT_TRUE(first->receiveType("authenticated", 10s));
  ASSERT_TRUE(second->receiveType("authenticated", 10s));
  auto sent = admin({"handoff", "--retry-after-ms", "250"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  // Plain pointers, because an initializer list would have to copy the unique_ptrs; first and
  // second keep ownership.
  for (auto* client : {first.get(), second.get()}) {
    auto handoff = client->receiveType("server-handoff", 10s);
    ASSERT_TRUE(handoff);
    EXPECT_EQ(parseJsonObject(*handoff).value()["retryAfterMs"], 250);
  }
}

TEST_F(AdminCommandTest, ReportsMistakesAndAServiceThatIsNotRunning) {
  auto ada = activePerson("Ada");
  // The id is a well-formed UUID without an account, hence 1. An unknown power or a suspension
  // without an end is a usage error, hence 2, while an end in the past is valid text that is
  // refused, hence 1.
  EXPECT_EQ(admin({"show", "00000000-0000-4000-8000-000000000000"}).status, 1);
  EXPECT_EQ(admin({"grant", ada.id, "everything"}).status, 2);
  EXPECT_EQ(admin({"suspend", ada.id}).status, 2);
  EXPECT_EQ(admin({"suspend", ada.id, "--until", "2001-01-01T00:00:00Z"}).status, 1);
  EXPECT_EQ(admin({"no-such-command"}).status, 2);
  EXPECT_EQ(runServiceCommand({"admin", "show", ada.id}).status, 2);  // no --data

  // The admin endpoint wants its token and no web page.
  auto endpoint = parseJsonObject([&] {
                    // The running service leaves its loopback address and token in this file in
                    // the data directory.
                    std::ifstream file(service().dataDir() / "admin-endpoint.json");
                    std::stringstream text;
                    text << file.rdbuf();
                    return text.str();
                  }())
                      .value();
  std::string url = jsonText(endpoint, "url").value_or("");
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  auto noToken = net::sendRequest({"GET", url + "/admin/status", {}, std::nullopt});
  EXPECT_EQ(noToken->status, 401);
  // The token is right this time, so the 403 comes from the Origin header alone, which browsers
  // add to requests made by pages. Even a loopback origin is refused.
  auto fromPage = net::sendRequest(
      {"GET",
       url + "/admin/status",
       {{"Authorization", "Bearer " + jsonText(endpoint, "token").value_or("")}, {"Origin", "http://127.0.0.1"}},
       std::nullopt});
  EXPECT_EQ(fromPage->status, 403);

  // With the service stopped, database changes still work and say when they apply.
  ASSERT_TRUE(service().stop(SIGTERM, 5s));
  // This part comes last because the endpoint checks above need a running service.
  auto offline = admin({"grant", ada.id, "moderate"});
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_NE(offline.out.find("not running"), std::string::npos) << offline.out;
  // A hand-off only messages open connections and has nothing to store, so without a service it
  // fails where the grant succeeded.
  EXPECT_EQ(admin({"handoff"}).status, 1);
  EXPECT_EQ(accountOf(ada)["permissions"]["moderate"], true);
}

}  // namespace
}  // namespace lanternby::testing
