#pragma once

// The API's request bodies, read into typed values with every rule checked. A body that breaks
// a rule is refused whole with the error code the endpoint answers.

#include "service/base/result.h"
#include "service/storage/account_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

// POST "/v1/auth/session": {challengeId, publicKey, signature}.
struct SessionRequest {
  std::string challengeId;
  std::vector<std::uint8_t> publicKey;  // 32 bytes
  std::vector<std::uint8_t> signature;  // 64 bytes
};
// "invalid-auth-request" (400).
ApiResult<SessionRequest> parseSessionRequest(std::string_view body);
// The challenge id of a body that may be otherwise broken, so the challenge can be spent.
std::optional<std::string> challengeIdOf(std::string_view body);

// PUT "/v1/me/profile": {displayName, city?, country?}; a missing city or country clears it.
// "invalid-profile" (400).
inline constexpr std::size_t kDisplayNameMin = 2;
inline constexpr std::size_t kDisplayNameMax = 80;
inline constexpr std::size_t kCityMax = 80;
ApiResult<ProfileFields> parseProfileRequest(std::string_view body);

// POST "/v1/me/avatar": {dataUrl} with a JPEG, PNG or WebP image in standard base64.
// "invalid-avatar" (400), "avatar-too-large" (413).
inline constexpr std::size_t kAvatarMaxBytes = 2 * 1024 * 1024;
struct AvatarUpload {
  std::string contentType;  // "image/jpeg", "image/png" or "image/webp"
  std::string extension;    // "jpg", "png" or "webp"
  std::vector<std::uint8_t> bytes;
};
ApiResult<AvatarUpload> parseAvatarRequest(std::string_view body);

}  // namespace lanternby
