/*
 * Drives authenticate() against scripted HTTP answers and an in-memory credential store. The
 * success test uses a fake service that really verifies the signature, then inspects the recorded
 * requests. The failure table replaces that service with hand-made responses, one pair per case,
 * to reach each error text. Every test builds its own client and store, so no key or request
 * carries over.
 */
#include "authenticate.h"

#include <functional>

#include <gtest/gtest.h>

#include "base64url.h"
#include "fake/fake_auth_service.h"
#include "fake/memory_credential_store.h"
#include "installation_key.h"

namespace lanternby::auth {
namespace {

// Requests are answered by handlers, so nothing has to listen here.
constexpr char kServiceUrl[] = "http://127.0.0.1:9";

TEST(Authenticate, TheSignedTextIsExactlyPrefixIdColonChallenge) {
  EXPECT_EQ(authenticationText("c1", "xyz"), "lanternby-auth-v1:c1:xyz");
  // Both colons stay even when the parts are empty, and a colon inside an id is left as it is.
  EXPECT_EQ(authenticationText("", ""), "lanternby-auth-v1::");
  EXPECT_EQ(authenticationText("a:b", "ü "), "lanternby-auth-v1:a:b:ü ");
}

TEST(Authenticate, SendsTheTwoRequestsAndReturnsTheSession) {
  ScriptedHttpClient http;
  FakeAuthService service;  // verifies the signature against the challenge text
  service.attach(http);
  MemoryCredentialStore store;

  auto result = authenticate(http, store, kServiceUrl);
  ASSERT_TRUE(result.ok()) << result.error().code;
  const AuthSession& session = result.value();
  // The fake numbers tokens by session request, so token-1 also shows that this was the first one.
  EXPECT_EQ(session.accessToken, "token-1");
  EXPECT_EQ(session.expiresAt, "2027-01-15T10:00:00Z");

  auto requests = http.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url, "http://127.0.0.1:9/v1/auth/challenge");
  EXPECT_TRUE(requests[0].headers.empty());
  EXPECT_TRUE(requests[0].body.empty());

  EXPECT_EQ(requests[1].url, "http://127.0.0.1:9/v1/auth/session");
  ASSERT_EQ(requests[1].headers.size(), 1u);
  EXPECT_EQ(requests[1].headers[0].name, "content-type");
  EXPECT_EQ(requests[1].headers[0].value, "application/json");
  // Parsing with exceptions off gives a discarded value on bad JSON, which the is_object check
  // then reports. The ordered type keeps the members as they were sent, which the name comparison
  // needs.
  auto body = nlohmann::ordered_json::parse(requests[1].body, nullptr, false);
  ASSERT_TRUE(body.is_object());
  std::vector<std::string> names;
  for (auto& [name, value] : body.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"challengeId", "publicKey", "signature"}));
  EXPECT_EQ(body["challengeId"], "c1");
  // An Ed25519 signature has 64 bytes: 21 groups of three give 84 characters, and the one byte
  // left over gives 2 more, 86 in all without padding.
  EXPECT_EQ(body["signature"].get<std::string>().size(), 86u);

  // The key the service saw is the stored one.
  auto key = loadInstallationKey(store);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(body["publicKey"], encodeBase64Url(key.value().publicKey()));
  // The fake derives the account id from the public key text, so this ties the returned session to
  // the key that was sent.
  EXPECT_EQ(session.account.id, FakeAuthService::accountIdFor(body["publicKey"]));
}

HttpResult ok(std::string body) { return HttpResponse{200, std::move(body), false}; }
HttpResult status(long code) { return HttpResponse{code, R"({"error":"nope"})", false}; }
// Carries a complete, valid body with only the incomplete flag set, so a refusal can come from
// nothing but the flag.
HttpResult cutShort(std::string body) { return HttpResponse{200, std::move(body), true}; }
HttpResult unreachable() { return HttpTransportError{"connection refused"}; }

const char kChallenge[] = R"({"challengeId":"c1","challenge":"xyz"})";
const char kSession[] = R"({"accessToken":"t","expiresAt":"e","account":{"id":"a","status":"active"}})";

// The table covers both sides of the success range, 199 and 300, and both requests. The two
// unreachable cases share one text; the caller cannot tell from it which request failed.
TEST(Authenticate, EachFailureHasItsOwnText) {
  struct Case {
    const char* name;
    std::function<HttpResult()> challenge;
    // Null means the exchange must end before the session request.
    std::function<HttpResult()> session;
    const char* error;
  } cases[] = {
      {"challenge unreachable", unreachable, nullptr, "authentication server is unavailable"},
      {"challenge 503", [] { return status(503); }, nullptr, "authentication server refused a challenge"},
      {"challenge 300", [] { return status(300); }, nullptr, "authentication server refused a challenge"},
      {"challenge 199", [] { return status(199); }, nullptr, "authentication server refused a challenge"},
      {"challenge not json", [] { return ok("<html>"); }, nullptr, "authentication challenge was malformed"},
      {"challenge without id", [] { return ok(R"({"challenge":"xyz"})"); }, nullptr,
       "authentication challenge was malformed"},
      {"challenge cut short", [] { return cutShort(kChallenge); }, nullptr, "authentication challenge was malformed"},
      {"session unreachable", [] { return ok(kChallenge); }, unreachable, "authentication server is unavailable"},
      {"session 401", [] { return ok(kChallenge); }, [] { return status(401); },
       "installation authentication was refused"},
      {"session 500", [] { return ok(kChallenge); }, [] { return status(500); },
       "installation authentication was refused"},
      {"session without account", [] { return ok(kChallenge); },
       [] { return ok(R"({"accessToken":"t","expiresAt":"e"})"); }, "authentication response was malformed"},
      {"session cut short", [] { return ok(kChallenge); }, [] { return cutShort(kSession); },
       "authentication response was malformed"},
  };
  for (const Case& c : cases) {
    ScriptedHttpClient http;
    http.setHandler([&](const RecordedRequest& request) {
      if (request.url.ends_with(kChallengePath)) return c.challenge();
      // An empty std::function tests false. ADD_FAILURE records the failure but does not leave the
      // lambda, so an answer still has to be returned.
      if (!c.session) {
        ADD_FAILURE() << c.name << ": the session request should not be sent";
        return unreachable();
      }
      return c.session();
    });
    MemoryCredentialStore store;
    auto result = authenticate(http, store, kServiceUrl);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().code, c.error) << c.name;
  }
}

TEST(Authenticate, ASuccessStatusOtherThan200IsAccepted) {
  ScriptedHttpClient http;
  // 201 answers the challenge and 299, the last accepted status, answers the session.
  http.setHandler([](const RecordedRequest& request) {
    return request.url.ends_with(kChallengePath) ? HttpResult(HttpResponse{201, kChallenge, false})
                                                 : HttpResult(HttpResponse{299, kSession, false});
  });
  MemoryCredentialStore store;
  EXPECT_TRUE(authenticate(http, store, kServiceUrl).ok());
}

TEST(Authenticate, AKeyThatCannotBeLoadedEndsTheExchangeBeforeTheSessionRequest) {
  ScriptedHttpClient http;
  FakeAuthService service;
  service.attach(http);
  MemoryCredentialStore store;
  store.setInstallationText("not a key");

  auto result = authenticate(http, store, kServiceUrl);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "stored installation key is corrupt");
  // The challenge is fetched before the key is loaded, hence one challenge request and no session
  // request.
  EXPECT_EQ(service.challengeRequests(), 1);
  EXPECT_EQ(service.sessionRequests(), 0);
  // The unreadable item must still be there unchanged: a failed load does not replace it with a
  // new key.
  EXPECT_EQ(store.installationText(), "not a key");
}

}  // namespace
}  // namespace lanternby::auth
