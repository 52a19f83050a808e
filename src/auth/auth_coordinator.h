// The host's one authentication state, shared by both windows: the cached session and the
// bookkeeping that lets only one exchange run at a time.
//
// Every operation blocks its calling thread (a worker of the command runner or the refresher),
// never while holding the lock: the lock guards the bookkeeping only, and the exchange itself runs
// unlocked. Callers that arrive while an exchange runs wait for it and share its outcome.
#pragma once

#include "common/result.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth_records.h"
#include "clock.h"
#include "credential_store.h"
#include "http_client.h"

namespace lanternby::auth {

using SessionResult = Result<AuthSession>;

class AuthCoordinator {
 public:
  // A session is good for this long after it arrived, whatever its `expiresAt` says ...
  static constexpr int64_t kSessionLifetimeSeconds = 3600;
  // ... and is renewed by the first request made less than this long before that end.
  static constexpr int64_t kRenewMarginSeconds = 900;

  AuthCoordinator(std::unique_ptr<HttpClient>, std::unique_ptr<CredentialStore>, std::unique_ptr<Clock>,
                  std::string serviceUrl);

  // The cached session while it is fresh (unless `force`), otherwise the outcome of an exchange.
  // When the exchange fails, a cached session still within its hour is returned instead.
  SessionResult session(bool force);

  // Drops the cached session. An exchange already running is not stopped; its session is kept.
  void forget();

  // The refresher's look: renews the cached session when it is due; does nothing without one.
  void refreshIfCached();

  HttpClient& httpClient() { return *m_http; }
  CredentialStore& credentialStore() { return *m_store; }

  // How many callers are waiting for a running exchange (lets tests line up concurrent calls).
  size_t waitingCallersForTesting();

 private:
  struct CachedSession {
    AuthSession session;
    int64_t validUntil = 0;  // whole seconds since the Unix epoch
  };

  SessionResult runExchange(std::unique_lock<std::mutex>&);

  const std::unique_ptr<HttpClient> m_http;
  const std::unique_ptr<CredentialStore> m_store;
  const std::unique_ptr<Clock> m_clock;
  const std::string m_serviceUrl;

  std::mutex m_lock;
  std::condition_variable m_refreshDone;
  std::optional<CachedSession> m_cachedSession;
  bool m_refreshing = false;
  // Each ended exchange bumps the count and leaves its outcome for the callers that waited on it.
  uint64_t m_exchangesEnded = 0;
  std::optional<SessionResult> m_lastOutcome;
  // Bumped by forget, so an exchange that fails does not bring a forgotten session back.
  uint64_t m_forgets = 0;
  size_t m_waitingCallers = 0;
};

}  // namespace lanternby::auth
