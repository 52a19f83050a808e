// AuthSessionManager: the window's one source of bearer tokens and of the account that comes
// with them. It adopts every session it obtains (listeners hear the account, a refresh is set
// 15 minutes before expiry) and refreshes in the background without giving up. Calls to the
// service's API go through the ApiClient (interface/core/api), which takes its tokens from here.
//
//   auto auth = AuthSessionManager::create(platform, ServiceSettings::forWindow(platform));
//   m_offAccount = auth->onAccount([this](const Account& account) { show(account); });
//   auth->session(false, [](Result<AuthSession> session) { ... });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account.h"
#include "interface/platform/platform.h"
#include "interface/platform/registration.h"
#include "service_address.h"
#include "session_provider.h"

namespace lanternby {

inline constexpr double kEarliestRefreshMs = 5000;
inline constexpr double kRefreshRetryDelaysMs[] = {5000, 15000, 30000, 60000, 300000};

class AuthSessionManager {
 public:
  using AccountListener = std::function<void(const Account&)>;

  AuthSessionManager(Platform& platform, ServiceSettings settings, std::unique_ptr<SessionProvider> provider);
  ~AuthSessionManager();
  AuthSessionManager(const AuthSessionManager&) = delete;
  AuthSessionManager& operator=(const AuthSessionManager&) = delete;

  // The provider by place of running: the host's commands inside the host, else the browser key.
  static std::unique_ptr<AuthSessionManager> create(Platform& platform, ServiceSettings settings);

  // --- the session ---
  const Account* account() const { return m_current ? &m_current->account : nullptr; }
  std::optional<std::string> accessToken() const;
  // Adds a listener, called at once when a session is current; the registration removes it.
  [[nodiscard]] Registration onAccount(AccountListener listener);
  // Asks the provider (forced: a new token), adopts the result and hands it on.
  void session(bool force, std::function<void(Result<AuthSession>)> done);
  // A fresher account from an answer or a message: normalised, put into the current session,
  // announced to every listener. Token and refresh timer are untouched.
  Account updateAccount(Account account);
  // Clears the session and the refresh timer, then tells the provider to forget. A session call
  // still under way that brings back the forgotten token fails with "authentication-session-forgotten".
  void forget(std::function<void(Result<void>)> done = {});
  void signModerationChallenge(std::string message, std::function<void(Result<ModerationSignature>)> done);

  std::string apiBase() const;
  std::string avatarAddress(std::string_view address) const;
  const ServiceSettings& settings() const { return m_settings; }

  // --- inspection for tests ---
  const std::optional<AuthSession>& currentForTesting() const { return m_current; }
  int refreshRetryForTesting() const { return m_refreshRetry; }
  bool hasScheduledRefreshForTesting() const { return m_scheduledRefresh.active(); }

 private:
  struct Listeners;

  AuthSession adopt(AuthSession session);
  void notify(const Account& account);
  bool isRenewed(const AuthSession& session) const;
  void scheduleRefresh(double delayMs);
  void scheduleRetry();
  void refreshInBackground();
  Account normalise(Account account) const;

  Platform& m_platform;
  ServiceSettings m_settings;
  std::unique_ptr<SessionProvider> m_provider;
  std::optional<AuthSession> m_current;
  Registration m_scheduledRefresh;
  int m_refreshRetry = 0;
  bool m_refreshing = false;  // a background refresh is waiting for the provider
  std::uint64_t m_forgets = 0;
  std::optional<std::string> m_forgottenToken;
  std::shared_ptr<Listeners> m_listeners;
  Liveness m_liveness;
};

}  // namespace lanternby
