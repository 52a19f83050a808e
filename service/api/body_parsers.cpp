/*
 * Turns raw request bodies into typed values, or into one error per endpoint. Each parser first
 * needs a JSON object, then checks member after member and returns at the first broken rule, so
 * callers never see a half-filled result. Text is cleaned before it is measured, and binary
 * members are measured before and after decoding. The helpers at the top hold the rules that
 * several members share.
 */
#include "service/api/body_parsers.h"

#include "service/api/countries.h"
#include "common/base64.h"
#include "service/base/json.h"
#include "service/base/text.h"
#include "service/identity/signature.h"

#include <array>

namespace lanternby {

namespace {

// Challenge ids are UUIDs; anything much longer is not one of ours.
constexpr std::size_t kChallengeIdMax = 64;
// Unpadded base64 carries 6 bits a character: 32 bytes are 256 bits, which need 43 characters, and
// 64 bytes are 512 bits, which need 86.
constexpr std::size_t kPublicKeyChars = 43;
constexpr std::size_t kSignatureChars = 86;

// Decodes URL-safe base64 of one exact length. A missing member arrives as an empty optional and
// fails like a wrong one, so callers can pass the result of jsonText straight in.
std::optional<std::vector<std::uint8_t>> decodeExact(const std::optional<std::string>& text, std::size_t chars,
                                                     std::size_t bytes) {
  if (!text || text->size() != chars) return std::nullopt;
  auto decoded = base64::decodeUrl(*text);
  if (!decoded || decoded->size() != bytes) return std::nullopt;
  return decoded;
}

// A text member that may be absent, null or empty (all meaning "none"), else a text.
// Returns false when the member is present with another type.
bool optionalTextMember(const Json& body, std::string_view key, std::optional<std::string>& out) {
  const Json* value = jsonMember(body, key);
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  std::string text = value->get<std::string>();
  // An empty text leaves `out` untouched, so the caller must pass an optional that starts out
  // unset.
  if (!text.empty()) out = std::move(text);
  return true;
}

struct ImageKind {
  std::string_view prefix;
  std::string_view contentType;
  std::string_view extension;
};

// The prefix is matched exactly, letter case included, and it alone picks the content type and
// extension that are returned.
constexpr std::array<ImageKind, 3> kImageKinds = {{
    {"data:image/jpeg;base64,", "image/jpeg", "jpg"},
    {"data:image/png;base64,", "image/png", "png"},
    {"data:image/webp;base64,", "image/webp", "webp"},
}};

bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view magic) {
  // Checked first so that the loop cannot read past the end of a short file. With `at` 8 and a
  // four-letter magic, at least 12 bytes are needed.
  if (bytes.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// The file's own signature must agree with the type its address declares.
bool hasMagic(const std::vector<std::uint8_t>& bytes, std::string_view contentType) {
  if (contentType == "image/jpeg") return startsWith(bytes, 0, "\xFF\xD8\xFF");
  if (contentType == "image/png") return startsWith(bytes, 0, "\x89PNG\r\n\x1A\n");
  // Bytes 4 to 7 of a RIFF file hold its size, which varies, so they are skipped between the two
  // comparisons.
  if (contentType == "image/webp") return startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP");
  return false;
}

}  // namespace

ApiResult<SessionRequest> parseSessionRequest(std::string_view body) {
  auto invalid = apiError("invalid-auth-request", 400);
  auto json = parseJsonObject(body);
  if (!json) return invalid;
  auto challengeId = jsonText(*json, "challengeId");
  if (!challengeId || challengeId->empty() || challengeId->size() > kChallengeIdMax) return invalid;
  auto publicKey = decodeExact(jsonText(*json, "publicKey"), kPublicKeyChars, kPublicKeyBytes);
  auto signature = decodeExact(jsonText(*json, "signature"), kSignatureChars, kSignatureBytes);
  if (!publicKey || !signature) return invalid;
  return SessionRequest{std::move(*challengeId), std::move(*publicKey), std::move(*signature)};
}

// Applies the same bounds to the id as parseSessionRequest but ignores the key and signature, so a
// body refused there can still yield its id here.
std::optional<std::string> challengeIdOf(std::string_view body) {
  auto json = parseJsonObject(body);
  if (!json) return std::nullopt;
  auto id = jsonText(*json, "challengeId");
  if (!id || id->empty() || id->size() > kChallengeIdMax) return std::nullopt;
  return id;
}

ApiResult<ProfileFields> parseProfileRequest(std::string_view body) {
  auto invalid = apiError("invalid-profile", 400);
  auto json = parseJsonObject(body);
  if (!json) return invalid;
  auto rawName = jsonText(*json, "displayName");
  if (!rawName) return invalid;
  ProfileFields fields;
  fields.displayName = service_text::collapseWhitespace(*rawName);
  // Counted in code points after collapsing, so "   A   " is one character long and too short,
  // while two three-byte characters are enough.
  std::size_t nameLength = text::codePointCount(fields.displayName);
  if (nameLength < kDisplayNameMin || nameLength > kDisplayNameMax ||
      service_text::hasControlCharacters(fields.displayName))
    return invalid;

  std::optional<std::string> city;
  if (!optionalTextMember(*json, "city", city)) return invalid;
  if (city) {
    std::string cleaned = service_text::collapseWhitespace(*city);
    if (text::codePointCount(cleaned) > kCityMax || service_text::hasControlCharacters(cleaned)) return invalid;
    // A city of nothing but spaces ends up unset, the same as one that was not sent.
    if (!cleaned.empty()) fields.city = std::move(cleaned);
  }

  std::optional<std::string> country;
  if (!optionalTextMember(*json, "country", country)) return invalid;
  if (country) {
    std::string code = text::asciiLower(*country);
    if (code.size() != 2 || !service_text::isAsciiLetters(code) || !isCountryCode(code)) return invalid;
    fields.country = std::move(code);
  }
  return fields;
}

ApiResult<AvatarUpload> parseAvatarRequest(std::string_view body) {
  auto invalid = apiError("invalid-avatar", 400);
  auto json = parseJsonObject(body);
  if (!json) return invalid;
  auto dataUrl = jsonText(*json, "dataUrl");
  if (!dataUrl) return invalid;
  for (const ImageKind& kind : kImageKinds) {
    if (!dataUrl->starts_with(kind.prefix)) continue;
    // A view into dataUrl, which avoids copying a text of several megabytes; dataUrl must stay
    // unchanged while it is in use.
    std::string_view encoded = std::string_view(*dataUrl).substr(kind.prefix.size());
    // Refuse before decoding what would be too large anyway.
    if (encoded.size() / 4 * 3 > kAvatarMaxBytes + 2) return apiError("avatar-too-large", 413);
    auto bytes = base64::decodeStandard(encoded);
    if (!bytes || bytes->empty()) return invalid;
    // The estimate above ignores padding and so lets slightly too much through. An image of
    // 2097153 bytes encodes to 2796204 characters, estimated at 2097153, which is within the
    // margin of 2; the decoded size refuses it here.
    if (bytes->size() > kAvatarMaxBytes) return apiError("avatar-too-large", 413);
    if (!hasMagic(*bytes, kind.contentType)) return invalid;
    return AvatarUpload{std::string(kind.contentType), std::string(kind.extension), std::move(*bytes)};
  }
  return invalid;
}

}  // namespace lanternby
