/*
 * Checks the record readers on literal JSON: what they accept, what they refuse, and that typed
 * members and raw agree after a change. The refusal tests run through tables of inputs and print
 * the failing text, so a new case needs just one more row.
 */
#include "account.h"
#include "service_address.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

// For well-formed literals: the parse result is dereferenced without a check.
Json parse(const char* text) { return *parseJson(text); }

TEST(AccountRecord, ReadsKnownMembersAndCarriesUnknownOnes) {
  auto account = readAccount(parse(R"({"id":"a1","status":"active","displayName":"Wren","avatarUrl":null,
      "city":"Porto","country":"pt","banUntil":null,"banReference":null,"conversationRequestPolicy":"nobody",
      "permissions":{"ban":true,"moderate":null},"joinedAt":"2026-01-01"})"));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->id, "a1");
  EXPECT_TRUE(account->isActive());
  EXPECT_EQ(account->displayName, "Wren");
  EXPECT_FALSE(account->avatarUrl);
  EXPECT_EQ(account->city, "Porto");
  EXPECT_EQ(account->conversationRequestPolicy, "nobody");
  EXPECT_TRUE(account->canBan());
  // A null permission is accepted by the reader but does not equal true, so it grants nothing.
  EXPECT_FALSE(account->canModerate());
  EXPECT_EQ(account->raw["joinedAt"], "2026-01-01") << "unknown members are carried along";
}

TEST(AccountRecord, RefusesWrongTypes) {
  const char* broken[] = {
      R"({"status":"active"})",
      R"({"id":"","status":"active"})",
      R"({"id":"a1"})",
      R"({"id":"a1","status":1})",
      R"({"id":"a1","status":"active","displayName":7})",
      R"({"id":"a1","status":"active","banUntil":{}})",
      R"({"id":"a1","status":"active","permissions":"owner"})",
      R"({"id":"a1","status":"active","permissions":{"ban":"yes"}})",
      R"(["a1"])",
  };
  for (const char* text : broken) EXPECT_FALSE(readAccount(parse(text))) << text;
  // Status is free text to the reader; isActive compares it with "active" and treats other values
  // alike.
  EXPECT_FALSE(readAccount(parse(R"({"id":"a1","status":"onboarding"})"))->isActive())
      << "any other status means onboarding is not finished";
}

TEST(AccountRecord, NormalisingDropsAnUnknownPolicyAndResolvesTheAvatar) {
  // "everyone" is already dropped by readAccount, so the record is accepted and normalising finds
  // no policy left to keep.
  auto account = readAccount(parse(
      R"({"id":"a1","status":"active","avatarUrl":"/v1/avatars/a1-x.jpg","conversationRequestPolicy":"everyone"})"));
  ASSERT_TRUE(account);
  Account normalised = normaliseAccount(
      *account, [](std::string_view address) { return avatarAddress(address, "https://api.test/base"); });
  EXPECT_FALSE(normalised.conversationRequestPolicy);
  EXPECT_FALSE(normalised.raw.contains("conversationRequestPolicy"));
  // The address starts with a slash, so it replaces the base's own path: "/base" does not appear
  // in the result.
  EXPECT_EQ(normalised.avatarUrl, "https://api.test/v1/avatars/a1-x.jpg");
  // Account equality and the written record go by raw, so the resolved address has to be there
  // too.
  EXPECT_EQ(normalised.raw["avatarUrl"], "https://api.test/v1/avatars/a1-x.jpg");
}

TEST(AuthSessionRecord, NeedsTokenExpiryAndAccount) {
  auto session = readAuthSession(parse(
      R"({"accessToken":"t","expiresAt":"2026-03-04T13:00:00Z","account":{"id":"a1","status":"active"},"scope":"x"})"));
  ASSERT_TRUE(session);
  // One hour after the 12:00 instant in the ISO table below: 1772625600000 + 3600000.
  EXPECT_EQ(session->expiresAtMs, 1772629200000.0);
  EXPECT_EQ(session->raw["scope"], "x");
  // Each row spoils one required part. In the last, the account has no status, and a refused
  // account refuses the whole session.
  const char* broken[] = {
      R"({"expiresAt":"2026-03-04T13:00:00Z","account":{"id":"a1","status":"active"}})",
      R"({"accessToken":"t","account":{"id":"a1","status":"active"}})",
      R"({"accessToken":"t","expiresAt":"soon","account":{"id":"a1","status":"active"}})",
      R"({"accessToken":"t","expiresAt":"2026-03-04T13:00:00Z"})",
      R"({"accessToken":"t","expiresAt":"2026-03-04T13:00:00Z","account":{"id":"a1"}})",
  };
  for (const char* text : broken) EXPECT_FALSE(readAuthSession(parse(text))) << text;
}

TEST(IsoInstant, ReadsTheFormsServicesWrite) {
  struct Case {
    const char* text;
    std::optional<double> ms;
  };
  // Three rows name one instant, 12:00 UTC, written with Z, +02:00 and -0030. The bare date lies
  // 43200000 ms earlier, at midnight. 29 February passes in 2024 and fails in 2026, which is no
  // leap year.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-03-04T12:00:00Z", 1772625600000.0},
      {"2026-03-04T12:00:00.250Z", 1772625600250.0},
      {"2026-03-04T14:00:00+02:00", 1772625600000.0},
      {"2026-03-04T11:30:00-0030", 1772625600000.0},
      {"2026-03-04", 1772582400000.0},
      {"2024-02-29T00:00:00Z", 1709164800000.0},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"2026-03-04T12:00:00", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-03-04T24:00:00Z", std::nullopt},
      {"2026-03-04T12:00:00Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  // Exact comparison works because whole milliseconds of this size fit a double without rounding;
  // a refused text equals nullopt.
  for (const Case& c : cases) EXPECT_EQ(parseIsoInstant(c.text), c.ms) << c.text;
}

}  // namespace
}  // namespace lanternby
