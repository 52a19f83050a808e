// The API over real HTTP, against the real service started on an ephemeral port.

#include "common/base64.h"
#include "service/base/clock.h"
#include "service/base/random.h"
#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

namespace lanternby::testing {
namespace {

using ApiTest = ServiceFixture;

std::string jpegDataUrl(std::size_t size = 64, std::uint8_t fill = 0x42) {
  std::vector<std::uint8_t> image(size, fill);
  image[0] = 0xFF, image[1] = 0xD8, image[2] = 0xFF;
  return "data:image/jpeg;base64," + base64::encodeStandard(image);
}

TEST_F(ApiTest, TheExchangeGivesAnHourLongTokenAndANewAccountInOnboarding) {
  auto identity = TestIdentity::generate();
  auto challenge = service().request("POST", "/v1/auth/challenge");
  ASSERT_EQ(challenge.status, 200);
  auto issued = body(challenge);
  std::string challengeId = jsonText(issued, "challengeId").value_or("");
  std::string text = jsonText(issued, "challenge").value_or("");
  EXPECT_TRUE(isUuid(challengeId));
  EXPECT_EQ(text.find(':'), std::string::npos);

  std::int64_t before = SystemClock().nowMs();
  auto answer = service().request("POST", "/v1/auth/session", identity.sessionBody(challengeId, text));
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto session = body(answer);
  EXPECT_EQ(jsonText(session, "accessToken").value_or("").size(), 43u);
  auto expiresAt = parseIso8601(jsonText(session, "expiresAt").value_or(""));
  ASSERT_TRUE(expiresAt);
  EXPECT_GE(*expiresAt, before + 3'600'000 - 1000);
  EXPECT_LE(*expiresAt, SystemClock().nowMs() + 3'600'000 + 1000);
  const Json& account = session["account"];
  EXPECT_TRUE(isUuid(jsonText(account, "id").value_or("")));
  EXPECT_EQ(jsonText(account, "status"), "onboarding");
  EXPECT_TRUE(account["displayName"].is_null());
  EXPECT_EQ(account["permissions"], (Json{{"ban", false}, {"moderate", false}}));

  // The same key signs in again: same account, another token.
  auto again = signIn(identity);
  EXPECT_EQ(again.id, jsonText(account, "id"));
  EXPECT_NE(again.token, jsonText(session, "accessToken"));

  // The challenge is spent.
  auto replay = service().request("POST", "/v1/auth/session", identity.sessionBody(challengeId, text));
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(errorOf(replay), "authentication-failed");
}

TEST_F(ApiTest, BadSessionRequestsAreRefusedWithTheirCodes) {
  auto identity = TestIdentity::generate();
  auto issued = body(service().request("POST", "/v1/auth/challenge"));
  std::string id = jsonText(issued, "challengeId").value_or("");
  // Signed by one key, presented with another.
  auto other = TestIdentity::generate();
  auto forged = parseJsonObject(other.sessionBody(id, jsonText(issued, "challenge").value_or(""))).value();
  forged["publicKey"] = identity.publicKeyText();
  auto refused = service().request("POST", "/v1/auth/session", toJsonText(forged));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(errorOf(refused), "authentication-failed");

  for (std::string bad : {std::string("{"), std::string("{}"),
                          toJsonText(Json{{"challengeId", id}, {"publicKey", "short"}, {"signature", "short"}})}) {
    auto answer = service().request("POST", "/v1/auth/session", bad);
    EXPECT_EQ(answer.status, 400) << bad;
    EXPECT_EQ(errorOf(answer), "invalid-auth-request") << bad;
  }
}

TEST_F(ApiTest, OnlyTokenProblemsAnswer401) {
  for (const auto& headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {},
           {{"Authorization", "Bearer"}},
           {{"Authorization", "Basic abc"}},
           {{"Authorization", "Bearer not-a-token-we-issued"}}}) {
    auto answer = service().request("PUT", "/v1/me/profile", R"({"displayName":"Ada"})", headers);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(errorOf(answer), "unauthorized");
    EXPECT_EQ(answer.header("www-authenticate"), "Bearer");
  }
  // A refusal that is not about the token is not a 401.
  auto person = signIn();
  auto invalid = service().authorized("PUT", "/v1/me/profile", person.token, R"({"displayName":"A"})");
  EXPECT_EQ(invalid.status, 400);
  auto inactive = service().authorized("GET", "/v1/me/blocks", person.token);
  EXPECT_EQ(inactive.status, 403);
  EXPECT_EQ(errorOf(inactive), "account-inactive");
}

TEST_F(ApiTest, AnExpiredTokenIsRefusedAndANewOneWorks) {
  auto person = activePerson("Ada");
  ASSERT_EQ(service().authorized("GET", "/v1/me/blocks", person.token).status, 200);
  ASSERT_EQ(admin({"clock-offset", "3600001"}).status, 0);
  auto expired = service().authorized("GET", "/v1/me/blocks", person.token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(errorOf(expired), "unauthorized");
  auto renewed = signIn(person.identity);  // what the client does after a 401
  EXPECT_EQ(renewed.id, person.id);
  EXPECT_EQ(service().authorized("GET", "/v1/me/blocks", renewed.token).status, 200);
}

TEST_F(ApiTest, ProfileSavesEndOnboardingAndReplaceTheRecord) {
  auto person = signIn();
  auto saved = service().authorized("PUT", "/v1/me/profile", person.token,
                                    R"({"displayName":"  Ada   Lovelace ","city":"Lisbon","country":"PT"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  const Json account = body(saved)["account"];
  EXPECT_EQ(jsonText(account, "id"), person.id);
  EXPECT_EQ(jsonText(account, "status"), "active");
  EXPECT_EQ(jsonText(account, "displayName"), "Ada Lovelace");
  EXPECT_EQ(jsonText(account, "city"), "Lisbon");
  EXPECT_EQ(jsonText(account, "country"), "pt");

  // The editor leaves an emptied city out: that clears it.
  auto cleared = service().authorized("PUT", "/v1/me/profile", person.token, R"({"displayName":"Ada","country":"pt"})");
  ASSERT_EQ(cleared.status, 200);
  EXPECT_TRUE(body(cleared)["account"]["city"].is_null());

  // A refused save changes nothing.
  auto refused = service().authorized("PUT", "/v1/me/profile", person.token, R"({"displayName":"Ada","country":"zz"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(errorOf(refused), "invalid-profile");
  auto now = signIn(person.identity);
  EXPECT_EQ(jsonText(now.session["account"], "displayName"), "Ada");
  EXPECT_EQ(jsonText(now.session["account"], "country"), "pt");
}

TEST_F(ApiTest, AvatarsAreCheckedStoredUnderNewNamesAndServedWithTheirType) {
  auto person = signIn();
  auto uploaded =
      service().authorized("POST", "/v1/me/avatar", person.token, toJsonText(Json{{"dataUrl", jpegDataUrl()}}));
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  std::string first = jsonText(body(uploaded)["account"], "avatarUrl").value_or("");
  ASSERT_TRUE(first.starts_with("/v1/avatars/" + person.id + "-")) << first;
  EXPECT_TRUE(first.ends_with(".jpg"));

  auto served = service().request("GET", first);
  ASSERT_EQ(served.status, 200);
  EXPECT_EQ(served.header("content-type"), "image/jpeg");
  EXPECT_EQ(served.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(served.body.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(served.body.size(), 64u);

  auto replaced =
      service().authorized("POST", "/v1/me/avatar", person.token, toJsonText(Json{{"dataUrl", jpegDataUrl(80, 0x43)}}));
  ASSERT_EQ(replaced.status, 200);
  std::string second = jsonText(body(replaced)["account"], "avatarUrl").value_or("");
  EXPECT_NE(second, first);
  EXPECT_EQ(service().request("GET", first).status, 404);
  EXPECT_EQ(service().request("GET", second).body.size(), 80u);
  EXPECT_EQ(service().request("GET", "/v1/avatars/..%2Flanternby.db").status, 404);
  EXPECT_EQ(service().request("GET", "/v1/avatars/" + person.id + "-00000000000000000000000000000000.jpg").status, 404);
}

TEST_F(ApiTest, AvatarsThatAreNotWhatTheyClaimAreRefused) {
  auto person = signIn();
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
  struct Case {
    std::string dataUrl;
    int status;
    std::string error;
  } cases[] = {
      {"data:image/jpeg;base64," + base64::encodeStandard(png), 400, "invalid-avatar"},
      {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", 400, "invalid-avatar"},
      {"data:text/html;base64,PHNjcmlwdD4=", 400, "invalid-avatar"},
      {"data:image/jpeg;base64,not base64!", 400, "invalid-avatar"},
      {jpegDataUrl(2 * 1024 * 1024 + 1), 413, "avatar-too-large"},
  };
  for (const auto& c : cases) {
    auto answer = service().authorized("POST", "/v1/me/avatar", person.token, toJsonText(Json{{"dataUrl", c.dataUrl}}));
    EXPECT_EQ(answer.status, c.status) << c.dataUrl.substr(0, 40);
    EXPECT_EQ(errorOf(answer), c.error) << c.dataUrl.substr(0, 40);
  }
  // A body far beyond any avatar is cut off before it is read.
  auto huge = service().authorized("POST", "/v1/me/avatar", person.token, std::string(4 * 1024 * 1024, 'x'));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(errorOf(huge), "body-too-large");
  // Ordinary endpoints take far less.
  auto big = service().authorized("PUT", "/v1/me/profile", person.token,
                                  toJsonText(Json{{"displayName", "Ada"}, {"padding", std::string(70 * 1024, 'x')}}));
  EXPECT_EQ(big.status, 413);
  // Nothing was stored.
  EXPECT_TRUE(signIn(person.identity).session["account"]["avatarUrl"].is_null());
}

TEST_F(ApiTest, RefusedAvatarsDoNotUseUpTheUploadLimit) {
  auto person = signIn();
  for (int i = 0; i < 15; ++i) {
    auto refused = service().authorized("POST", "/v1/me/avatar", person.token,
                                        toJsonText(Json{{"dataUrl", "data:image/gif;base64,R0lGODlhAQABAAAAACw="}}));
    ASSERT_EQ(refused.status, 400) << i;
  }
  auto stored =
      service().authorized("POST", "/v1/me/avatar", person.token, toJsonText(Json{{"dataUrl", jpegDataUrl()}}));
  EXPECT_EQ(stored.status, 200) << stored.body;
  // Stored uploads do count: the burst of 10 runs out.
  int limited = 0;
  for (int i = 0; i < 12; ++i)
    if (service()
            .authorized("POST", "/v1/me/avatar", person.token, toJsonText(Json{{"dataUrl", jpegDataUrl()}}))
            .status == 429)
      ++limited;
  EXPECT_GT(limited, 0);
}

TEST_F(ApiTest, BlocksAreListedAndValidated) {
  auto ada = activePerson("Ada");
  auto bob = activePerson("Bob");
  auto cy = activePerson("Cy");
  EXPECT_EQ(body(service().authorized("GET", "/v1/me/blocks", ada.token))["blocks"], Json::array());
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + bob.id, ada.token).status, 200);
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + cy.id, ada.token).status, 200);
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + bob.id, ada.token).status,
            200);  // idempotent
  auto listed = body(service().authorized("GET", "/v1/me/blocks", ada.token))["blocks"];
  EXPECT_EQ(listed, (Json::array({Json{{"id", cy.id}, {"name", "Cy"}}, Json{{"id", bob.id}, {"name", "Bob"}}})));

  struct Case {
    std::string target;
    int status;
    std::string error;
  } cases[] = {
      {ada.id, 400, "cannot-block-self"},
      {"not-a-uuid", 400, "invalid-account-id"},
      {randomUuid(), 404, "account-not-found"},
  };
  for (const auto& c : cases) {
    auto answer = service().authorized("PUT", "/v1/me/blocks/" + c.target, ada.token);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(errorOf(answer), c.error) << c.target;
  }

  ASSERT_EQ(service().authorized("DELETE", "/v1/me/blocks/" + bob.id, ada.token).status, 200);
  ASSERT_EQ(service().authorized("DELETE", "/v1/me/blocks/" + bob.id, ada.token).status, 200);
  EXPECT_EQ(body(service().authorized("GET", "/v1/me/blocks", ada.token))["blocks"].size(), 1u);
}

TEST_F(ApiTest, DeletionErasesTheAccountAndLeavesATombstoneForItsKey) {
  auto ada = activePerson("Ada");
  auto bob = activePerson("Bob");
  auto uploaded =
      service().authorized("POST", "/v1/me/avatar", ada.token, toJsonText(Json{{"dataUrl", jpegDataUrl()}}));
  std::string avatar = jsonText(body(uploaded)["account"], "avatarUrl").value_or("");
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + ada.id, bob.token).status, 200);

  ASSERT_EQ(service().authorized("DELETE", "/v1/me", ada.token).status, 200);
  EXPECT_EQ(service().authorized("DELETE", "/v1/me", ada.token).status,
            401);  // its tokens are revoked
  EXPECT_EQ(service().request("GET", avatar).status, 404);
  EXPECT_EQ(body(service().authorized("GET", "/v1/me/blocks", bob.token))["blocks"], Json::array());
  EXPECT_EQ(service().authorized("PUT", "/v1/me/blocks/" + ada.id, bob.token).status, 404);

  // The installation signs in to its tombstone and is shown "deleted".
  auto after = signIn(ada.identity);
  EXPECT_EQ(after.id, ada.id);
  const Json& account = after.session["account"];
  EXPECT_EQ(jsonText(account, "status"), "deleted");
  EXPECT_TRUE(account["displayName"].is_null());
  EXPECT_TRUE(account["avatarUrl"].is_null());
  auto refused = service().authorized("PUT", "/v1/me/profile", after.token, R"({"displayName":"Ada again"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(errorOf(refused), "account-deleted");
  EXPECT_EQ(service().authorized("DELETE", "/v1/me", after.token).status,
            200);  // already gone: still fine
}

TEST_F(ApiTest, UnknownPathsAndMethodsGetEnvelopedAnswers) {
  auto missing = service().request("GET", "/v1/nothing-here");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(errorOf(missing), "not-found");
  auto method = service().request("GET", "/v1/auth/challenge");
  EXPECT_EQ(method.status, 405);
  EXPECT_EQ(method.header("allow"), "POST");
  EXPECT_EQ(errorOf(method), "method-not-allowed");
}

TEST_F(ApiTest, CrossOriginAccessFollowsTheAllowlist) {
  auto preflight = service().request("OPTIONS", "/v1/me/profile", std::nullopt,
                                     {{"Origin", "lanternby://app"},
                                      {"Access-Control-Request-Method", "PUT"},
                                      {"Access-Control-Request-Headers", "authorization,content-type"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.header("access-control-allow-origin"), "lanternby://app");
  EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, PUT, DELETE");
  EXPECT_EQ(preflight.header("access-control-allow-headers"), "authorization, content-type");

  auto foreign =
      service().request("OPTIONS", "/v1/presence/departing", std::nullopt,
                        {{"Origin", "https://elsewhere.example"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_FALSE(foreign.header("access-control-allow-origin"));

  auto simple = service().request("POST", "/v1/auth/challenge", std::nullopt, {{"Origin", "lanternby://app"}});
  EXPECT_EQ(simple.header("access-control-allow-origin"), "lanternby://app");
  auto sameOrigin = service().request("POST", "/v1/auth/challenge", std::nullopt,
                                      {{"Origin", "http://127.0.0.1:" + std::to_string(service().port())}});
  EXPECT_EQ(sameOrigin.header("access-control-allow-origin"), "http://127.0.0.1:" + std::to_string(service().port()));
  auto other = service().request("POST", "/v1/auth/challenge", std::nullopt, {{"Origin", "https://elsewhere.example"}});
  EXPECT_FALSE(other.header("access-control-allow-origin"));
}

class ConfiguredOriginTest : public ServiceFixture {
  std::vector<std::string> serveArgs() const override {
    return {"--allow-origin", "http://localhost:5173", "--challenge-limit", "3"};
  }
};

TEST_F(ConfiguredOriginTest, TheAllowlistReplacesTheDefault) {
  auto ask = [&](const char* origin) {
    return service().request("OPTIONS", "/v1/me/blocks", std::nullopt,
                             {{"Origin", origin}, {"Access-Control-Request-Method", "GET"}});
  };
  EXPECT_EQ(ask("http://localhost:5173").status, 204);
  EXPECT_EQ(ask("lanternby://app").status, 403);
}

TEST_F(ConfiguredOriginTest, ChallengesAreLimitedPerAddress) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(service().request("POST", "/v1/auth/challenge").status, 200) << i;
  auto limited = service().request("POST", "/v1/auth/challenge");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(errorOf(limited), "rate-limited");
  auto retry = limited.header("retry-after");
  ASSERT_TRUE(retry);
  EXPECT_GE(std::stoi(*retry), 1);
  EXPECT_LE(std::stoi(*retry), 20);
}

}  // namespace
}  // namespace lanternby::testing
