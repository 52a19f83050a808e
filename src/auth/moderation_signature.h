// Signing a moderation challenge: a text from the service that proves owner powers when signed with
// the installation key. The host signs only texts of that form.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

#include "credential_store.h"

namespace lanternby::auth {

inline constexpr char kModerationPrefix[] = "lanternby-moderation-v1:";
inline constexpr size_t kLongestModerationText = 2048;  // bytes of UTF-8

struct ModerationSignature {
  std::string publicKey;  // base64url, 43 characters
  std::string signature;  // base64url, 86 characters
};

// Loads (or creates) the installation key first, then checks the text: 24 to 2048 bytes starting
// with the prefix, else "invalid moderation challenge".
Result<ModerationSignature> signModerationChallenge(CredentialStore&, std::string_view message);

}  // namespace lanternby::auth
