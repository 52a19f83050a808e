/*
 * Checks the session, profile and avatar parsers from both sides: what they accept and in which
 * cleaned form, and what they refuse and with which error. Most refusals are tables in which each
 * entry breaks a rule while the rest of the body stays valid, so a failure points at that rule.
 * Helpers build the bodies as JSON text, because text is what the parsers take.
 */
#include "service/api/body_parsers.h"

#include "common/base64.h"
#include "service/base/json.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

// 43 characters carry 258 bits, two more than 32 bytes fill. The last character decides those
// spare bits: "A" leaves them clear, which strict decoding needs, and the "B" used further down
// sets one.
const std::string kKey = std::string(42, 'A') + "A";        // 43 characters, 32 bytes
const std::string kSignature = std::string(85, 'A') + "A";  // 86 characters, 64 bytes

// Starts from a valid body and replaces the members given. A null override stays in the body as a
// JSON null; it does not remove the member.
std::string sessionBody(Json overrides) {
  Json body{{"challengeId", "c1"}, {"publicKey", kKey}, {"signature", kSignature}};
  for (auto& [key, value] : overrides.items()) body[key] = value;
  return toJsonText(body);
}

TEST(SessionRequest, ReadsTheThreeMembers) {
  auto request = parseSessionRequest(sessionBody(Json::object()));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->challengeId, "c1");
  EXPECT_EQ(request->publicKey.size(), 32u);
  EXPECT_EQ(request->signature.size(), 64u);
}

// The lengths of the padded, "+" and "/" cases are still right, so it is the alphabet that refuses
// them and not the length check.
TEST(SessionRequest, RefusesAnythingButStrictUrlSafeBase64OfTheExactLengths) {
  Json cases[] = {
      {{"publicKey", kKey.substr(1)}},            // 42 characters
      {{"publicKey", kKey + "A"}},                // 44
      {{"publicKey", kKey.substr(1) + "="}},      // padding
      {{"publicKey", "+" + kKey.substr(1)}},      // standard alphabet
      {{"publicKey", kKey.substr(0, 42) + "B"}},  // unused bits set
      {{"signature", kSignature.substr(1)}},
      {{"signature", "/" + kSignature.substr(1)}},
      {{"publicKey", 42}},
      {{"challengeId", ""}},
      {{"challengeId", std::string(65, 'c')}},
      {{"challengeId", nullptr}},
  };
  for (const auto& overrides : cases) {
    auto request = parseSessionRequest(sessionBody(overrides));
    ASSERT_FALSE(request) << overrides.dump();
    EXPECT_EQ(request.error().code, "invalid-auth-request");
    EXPECT_EQ(request.error().status, 400);
  }
  // Bodies that are empty, broken, or valid JSON of another kind than an object must be refused
  // without reading any member.
  for (std::string_view body : {"", "[]", "{", "null", "\"text\""}) EXPECT_FALSE(parseSessionRequest(body)) << body;
}

// The tab and the runs of spaces inside the name become one space, the ends are cut, and the
// country code is lower-cased.
TEST(ProfileRequest, CleansTheNameAndKeepsOnlyWhatIsGiven) {
  auto full = parseProfileRequest(R"({"displayName":"  Ada \t  Lovelace ","city":" Lisbon ","country":"PT"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->displayName, "Ada Lovelace");
  EXPECT_EQ(full->city, "Lisbon");
  EXPECT_EQ(full->country, "pt");
  // A member that is absent, null, empty or only spaces must leave the field unset in each case.
  for (std::string_view body : {R"({"displayName":"Ada"})", R"({"displayName":"Ada","city":null,"country":null})",
                                R"({"displayName":"Ada","city":"   ","country":""})"}) {
    auto onlyName = parseProfileRequest(body);
    ASSERT_TRUE(onlyName) << body;
    EXPECT_FALSE(onlyName->city) << body;
    EXPECT_FALSE(onlyName->country) << body;
  }
  // 80 is the longest name allowed; the refusals below use 81.
  auto longest = parseProfileRequest(toJsonText(Json{{"displayName", std::string(80, 'e')}}));
  EXPECT_TRUE(longest);
  auto wide = parseProfileRequest(toJsonText(Json{{"displayName", "東京"}}));  // two code points, six bytes
  EXPECT_TRUE(wide);
}

TEST(ProfileRequest, RefusesInvalidFields) {
  std::string tooLongName(81, 'e');
  std::string tooLongCity(81, 'c');
  // The name is "Ada" wherever another member is at fault. "xx" has the right shape but is no
  // country, "prt" has the wrong length and "p1" holds a digit. The city with a control character
  // is written as two literals because "b" is a hex digit and would otherwise become part of the
  // escape.
  Json cases[] = {
      Json::object(),
      {{"displayName", "A"}},
      {{"displayName", "   A   "}},
      {{"displayName", tooLongName}},
      {{"displayName", "Ada\x1b[2J"}},
      {{"displayName", 7}},
      {{"displayName", "Ada"}, {"city", tooLongCity}},
      {{"displayName", "Ada"}, {"city", 12}},
      {{"displayName", "Ada"},
       {"city",
        "Lis\x07"
        "bon"}},
      {{"displayName", "Ada"}, {"country", "xx"}},
      {{"displayName", "Ada"}, {"country", "prt"}},
      {{"displayName", "Ada"}, {"country", "p1"}},
      {{"displayName", "Ada"}, {"country", true}},
  };
  for (const auto& body : cases) {
    auto profile = parseProfileRequest(toJsonText(body));
    ASSERT_FALSE(profile) << body.dump();
    EXPECT_EQ(profile.error().code, "invalid-profile");
  }
}

// Joins the prefix and the encoded bytes without checking that they agree, so the tests can pair a
// prefix with the wrong image.
std::string avatarBody(std::string_view prefix, const std::vector<std::uint8_t>& bytes) {
  return toJsonText(Json{{"dataUrl", std::string(prefix) + base64::encodeStandard(bytes)}});
}

std::vector<std::uint8_t> bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

using namespace std::string_view_literals;
const auto kJpeg = bytes("\xFF\xD8\xFF\xE0rest-of-a-jpeg"sv);
const auto kPng = bytes("\x89PNG\r\n\x1A\nrest-of-a-png"sv);
// The sv suffix matters here: the text contains zero bytes, and a view made from a plain literal
// would end at the first of them, before "WEBP". The parser looks only at the leading signature,
// so what follows need not be a real image.
const auto kWebp = bytes("RIFF\x10\0\0\0WEBPVP8 rest"sv);

TEST(AvatarRequest, AcceptsTheThreeImageTypesWhenTheirBytesAgree) {
  struct Case {
    std::string_view prefix;
    // A reference to one of the constants above, which outlive the table.
    const std::vector<std::uint8_t>& image;
    std::string_view type, extension;
  } cases[] = {
      {"data:image/jpeg;base64,", kJpeg, "image/jpeg", "jpg"},
      {"data:image/png;base64,", kPng, "image/png", "png"},
      {"data:image/webp;base64,", kWebp, "image/webp", "webp"},
  };
  for (const auto& c : cases) {
    auto upload = parseAvatarRequest(avatarBody(c.prefix, c.image));
    ASSERT_TRUE(upload) << c.type;
    EXPECT_EQ(upload->contentType, c.type);
    EXPECT_EQ(upload->extension, c.extension);
    EXPECT_EQ(upload->bytes, c.image);
  }
}

// Each of these answers "invalid-avatar", whether the type is unsupported, the bytes contradict it
// or the encoding is wrong. The AVI entry shares the RIFF start with WebP and differs only from
// byte 8 on.
TEST(AvatarRequest, RefusesOtherTypesMismatchedBytesAndBadEncodings) {
  std::string cases[] = {
      avatarBody("data:image/jpeg;base64,", kPng),  // declared JPEG, is PNG
      avatarBody("data:image/png;base64,", kJpeg),
      avatarBody("data:image/webp;base64,", bytes("RIFF\x10\0\0\0AVI LIST"sv)),
      avatarBody("data:image/gif;base64,", bytes("GIF89a....")),
      avatarBody("data:image/svg+xml;base64,", bytes("<svg onload=alert(1)>")),
      avatarBody("data:text/html;base64,", kJpeg),
      avatarBody("data:image/jpeg,", kJpeg),             // not base64
      avatarBody("data:image/jpeg;base64,", {}),         // empty
      R"({"dataUrl":"data:image/jpeg;base64,_9j_4A"})",  // URL-safe alphabet, no padding
      R"({"dataUrl":"data:image/jpeg;base64,/9j/ 4A=="})",
      R"({"dataUrl":42})",
      R"({})",
  };
  for (const auto& body : cases) {
    auto upload = parseAvatarRequest(body);
    // Only the first 80 characters go into the failure message, to keep long encoded images out of
    // it.
    ASSERT_FALSE(upload) << body.substr(0, 80);
    EXPECT_EQ(upload.error().code, "invalid-avatar") << body.substr(0, 80);
  }
  // The same bytes in the standard alphabet with padding are fine: FF D8 FF E0.
  EXPECT_TRUE(parseAvatarRequest(R"({"dataUrl":"data:image/jpeg;base64,/9j/4A=="})"));
}

TEST(AvatarRequest, RefusesImagesAboveTwoMebibytes) {
  auto image = kJpeg;
  // Growing the small JPEG keeps its leading signature, so size is the only thing under test.
  // Exactly 2097152 bytes must pass.
  image.resize(kAvatarMaxBytes, 0x42);
  EXPECT_TRUE(parseAvatarRequest(avatarBody("data:image/jpeg;base64,", image)));
  // One byte more encodes to the same 2796204 characters as the image at the limit, so only the
  // check on the decoded size can tell them apart.
  image.push_back(0x42);
  auto refused = parseAvatarRequest(avatarBody("data:image/jpeg;base64,", image));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "avatar-too-large");
  EXPECT_EQ(refused.error().status, 413);
}

}  // namespace
}  // namespace lanternby
