// BrowserSessionProvider: sessions for the browser build, obtained with the browser's own
// Ed25519 key through the challenge exchange. A session with more than 15 minutes left is served
// from `current`; concurrent callers share one authentication (`pending`).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser_identity_store.h"
#include "interface/platform/http.h"
#include "interface/platform/scheduler.h"
#include "session_provider.h"

namespace lanternby {

inline constexpr double kRefreshMarginMs = 900'000;  // 15 minutes
inline constexpr char kAuthTextPrefix[] = "lanternby-auth-v1:";

class BrowserSessionProvider final : public SessionProvider {
 public:
  BrowserSessionProvider(BrowserKeys& keys, Http& http, Clock& clock, std::function<std::string()> apiBase);

  void session(bool force, std::function<void(Result<AuthSession>)> done) override;
  void forget(std::function<void(Result<void>)> done) override;
  void signModerationChallenge(std::string message, std::function<void(Result<ModerationSignature>)> done) override;

  const std::optional<AuthSession>& currentForTesting() const { return m_current; }

 private:
  struct Pending {
    bool forced = false;
    std::optional<AuthSession> fallback;  // the `current` the authentication started from
    std::vector<std::function<void(Result<AuthSession>)>> waiters;
  };

  void authenticate(std::function<void(Result<AuthSession>)> done);
  void exchange(KeyPairId pair, std::function<void(Result<AuthSession>)> done);
  void postSession(std::string challengeId, std::vector<std::uint8_t> publicKey, std::vector<std::uint8_t> signature,
                   std::function<void(Result<AuthSession>)> done);
  void finish(Result<AuthSession> outcome);
  // Exports the raw public key and signs the message, both at once; done gets both or an error.
  void exportAndSign(KeyPairId pair, std::vector<std::uint8_t> message,
                     std::function<void(Result<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>>)> done);

  BrowserKeys& m_keys;
  Http& m_http;
  Clock& m_clock;
  std::function<std::string()> m_apiBase;
  BrowserIdentityStore m_identity;
  std::optional<AuthSession> m_current;
  std::unique_ptr<Pending> m_pending;
  Liveness m_liveness;
};

}  // namespace lanternby
