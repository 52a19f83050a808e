/*
 * Pins down which JSON texts become a challenge or a session, and how a session is written back.
 * Accepted sessions go through parseAuthSession and then toJson, and the dumped text is compared
 * character for character, so member order counts as much as values. Refused texts sit in tables
 * where a failure prints the offending body. The tests share no state.
 */
#include "auth_records.h"

#include <gtest/gtest.h>

namespace lanternby::auth {
namespace {

TEST(AuthRecords, ChallengeNeedsBothTexts) {
  auto challenge = parseChallenge(R"({"challengeId":"c1","challenge":"xyz","expiresIn":60})");
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->challengeId, "c1");
  EXPECT_EQ(challenge->challenge, "xyz");

  // Each entry breaks one thing: no JSON at all, the wrong top-level type, a missing member, or a
  // member that is not text. The last holds both members intact and lacks only the closing brace.
  const char* refused[] = {
      "",
      "not json",
      "[]",
      R"({"challengeId":"c1"})",
      R"({"challenge":"xyz"})",
      R"({"challengeId":1,"challenge":"xyz"})",
      R"({"challengeId":"c1","challenge":null})",
      R"({"challengeId":"c1","challenge":"xyz")",  // cut short
  };
  for (const char* body : refused) EXPECT_FALSE(parseChallenge(body)) << body;
}

TEST(AuthRecords, SessionIsWrittenBackInOrderWithoutUnknownMembers) {
  // Members shuffled, unknown ones sprinkled in, optional ones missing.
  auto session = parseAuthSession(R"({
        "account": {"permissions": {"moderate": true, "extra": 1}, "status": "active", "id": "a-1",
                    "city": "Lisbon", "secret": "x"},
        "refreshToken": "never-forwarded",
        "expiresAt": "2027-01-15T10:00:00.123+01:00",
        "accessToken": "t-1"
    })");
  ASSERT_TRUE(session);
  // Output order is fixed whatever the input order. Missing optional members come back as null,
  // the unknown refreshToken, secret and extra are gone, and expiresAt keeps its +01:00 offset
  // because it is handled as text.
  EXPECT_EQ(
      toJson(*session).dump(),
      R"({"accessToken":"t-1","expiresAt":"2027-01-15T10:00:00.123+01:00","account":{"id":"a-1","status":"active",)"
      R"("displayName":null,"avatarUrl":null,"city":"Lisbon","country":null,"banUntil":null,"banReference":null,)"
      R"("conversationRequestPolicy":null,"permissions":{"ban":null,"moderate":true}}})");
}

TEST(AuthRecords, EveryAccountMemberSurvivesTheRoundTrip) {
  // Members stand in output order here, so the dump can be compared with the input itself.
  const char* full = R"({"accessToken":"t","expiresAt":"e","account":{"id":"a","status":"temporarily_banned",)"
                     R"("displayName":"Ada","avatarUrl":"/v1/avatars/a.jpg","city":"Oslo","country":"NO",)"
                     R"("banUntil":"2027-02-01T00:00:00Z","banReference":"R-7","conversationRequestPolicy":"nobody",)"
                     R"("permissions":{"ban":false,"moderate":true}}})";
  auto session = parseAuthSession(full);
  ASSERT_TRUE(session);
  EXPECT_EQ(toJson(*session).dump(), full);

  auto withNulls = parseAuthSession(R"({"accessToken":"t","expiresAt":"e","account":{"id":"a","status":"s",)"
                                    R"("displayName":null,"permissions":null}})");
  ASSERT_TRUE(withNulls);
  EXPECT_FALSE(withNulls->account.displayName);
  // A null permissions stays null; it does not turn into an object with two null members.
  EXPECT_TRUE(toJson(*withNulls)["account"]["permissions"].is_null());
}

TEST(AuthRecords, SessionThatBreaksARuleIsRefusedWhole) {
  // Optional members may be absent or null, but a wrong type in one, such as city 3 or ban "yes",
  // refuses the whole session.
  const char* refused[] = {
      "",
      "<html>",
      R"({"expiresAt":"e","account":{"id":"a","status":"s"}})",
      R"({"accessToken":"t","account":{"id":"a","status":"s"}})",
      R"({"accessToken":"t","expiresAt":"e"})",
      R"({"accessToken":"t","expiresAt":"e","account":null})",
      R"({"accessToken":"t","expiresAt":"e","account":{"status":"s"}})",
      R"({"accessToken":"t","expiresAt":"e","account":{"id":"a"}})",
      R"({"accessToken":7,"expiresAt":"e","account":{"id":"a","status":"s"}})",
      R"({"accessToken":"t","expiresAt":1700000000,"account":{"id":"a","status":"s"}})",
      R"({"accessToken":"t","expiresAt":"e","account":{"id":"a","status":"s","city":3}})",
      R"({"accessToken":"t","expiresAt":"e","account":{"id":"a","status":"s","permissions":"all"}})",
      R"({"accessToken":"t","expiresAt":"e","account":{"id":"a","status":"s","permissions":{"ban":"yes"}}})",
  };
  for (const char* body : refused) EXPECT_FALSE(parseAuthSession(body)) << body;
}

}  // namespace
}  // namespace lanternby::auth
