// One challenge exchange with the service: ask for a challenge, sign it with the installation key,
// trade the signature for a session.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

#include "auth_records.h"
#include "credential_store.h"
#include "http_client.h"

namespace lanternby::auth {

inline constexpr char kChallengePath[] = "/v1/auth/challenge";
inline constexpr char kSessionPath[] = "/v1/auth/session";

// The text the installation signs: "lanternby-auth-v1:{challengeId}:{challenge}".
std::string authenticationText(std::string_view challengeId, std::string_view challenge);

// `serviceUrl` is the service's origin without a trailing "/". On failure the result is the error
// text the interface receives; the service's own error bodies are never read.
Result<AuthSession> authenticate(HttpClient&, CredentialStore&, const std::string& serviceUrl);

}  // namespace lanternby::auth
