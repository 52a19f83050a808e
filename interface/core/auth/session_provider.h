// Where a window's sessions come from: the desktop host's commands, or the browser's own key.
#pragma once

#include <functional>
#include <string>

#include "account.h"
#include "common/result.h"

namespace lanternby {

struct ModerationSignature {
  std::string publicKey;  // base64url of the 32-byte Ed25519 public key
  std::string signature;  // base64url of the 64-byte signature
};

inline constexpr char kModerationPrefix[] = "lanternby-moderation-v1:";
inline constexpr std::size_t kLongestModerationText = 2048;

// Completions run at most once, and never after the provider is destroyed.
class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  virtual void session(bool force, std::function<void(Result<AuthSession>)> done) = 0;
  virtual void forget(std::function<void(Result<void>)> done) = 0;
  virtual void signModerationChallenge(std::string message, std::function<void(Result<ModerationSignature>)> done) = 0;
};

// Error texts of the session providers.
namespace auth_errors {
inline constexpr char kCryptographyUnavailable[] = "browser-cryptography-unavailable";
inline constexpr char kIdentityStorageUnavailable[] = "browser-identity-storage-unavailable";
inline constexpr char kIdentityReadFailed[] = "browser-identity-read-failed";
inline constexpr char kIdentityWriteFailed[] = "browser-identity-write-failed";
inline constexpr char kEd25519Unavailable[] = "browser-ed25519-unavailable";
inline constexpr char kIdentityRaceFailed[] = "browser-identity-race-failed";
inline constexpr char kIdentitySignFailed[] = "browser-identity-sign-failed";
inline constexpr char kChallengeFailed[] = "authentication-challenge-failed";
inline constexpr char kChallengeMalformed[] = "authentication-challenge-malformed";
inline constexpr char kSessionFailed[] = "authentication-session-failed";
inline constexpr char kSessionMalformed[] = "authentication-session-malformed";
inline constexpr char kSessionForgotten[] = "authentication-session-forgotten";
inline constexpr char kInvalidModerationChallenge[] = "invalid-moderation-challenge";
inline constexpr char kModerationSignatureMalformed[] = "moderation-signature-malformed";
}  // namespace auth_errors

}  // namespace lanternby
