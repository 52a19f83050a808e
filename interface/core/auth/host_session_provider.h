// HostSessionProvider: sessions inside the desktop host, through its three commands. The host
// keeps the installation key and the cached session; its error texts are passed on unchanged.
#pragma once

#include "interface/platform/platform.h"
#include "interface/platform/registration.h"
#include "session_provider.h"

namespace lanternby {

inline constexpr char kAuthSessionCommand[] = "auth_session";
inline constexpr char kAuthForgetSessionCommand[] = "auth_forget_session";
inline constexpr char kAuthSignModerationChallengeCommand[] = "auth_sign_moderation_challenge";

class HostSessionProvider final : public SessionProvider {
 public:
  explicit HostSessionProvider(Platform& platform) : m_platform(platform) {}

  void session(bool force, std::function<void(Result<AuthSession>)> done) override;
  void forget(std::function<void(Result<void>)> done) override;
  void signModerationChallenge(std::string message, std::function<void(Result<ModerationSignature>)> done) override;

 private:
  Platform& m_platform;
  Liveness m_liveness;
};

}  // namespace lanternby
