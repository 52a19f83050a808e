#include "auth_session_manager.h"

#include <algorithm>

#include "browser_session_provider.h"
#include "host_session_provider.h"

namespace lanternby {

struct AuthSessionManager::Listeners {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<AccountListener>>> entries;
  std::uint64_t nextId = 1;
};

AuthSessionManager::AuthSessionManager(Platform& platform, ServiceSettings settings,
                                       std::unique_ptr<SessionProvider> provider)
    : m_platform(platform),
      m_settings(std::move(settings)),
      m_provider(std::move(provider)),
      m_listeners(std::make_shared<Listeners>()) {}

AuthSessionManager::~AuthSessionManager() = default;

std::unique_ptr<AuthSessionManager> AuthSessionManager::create(Platform& platform, ServiceSettings settings) {
  std::unique_ptr<SessionProvider> provider;
  if (platform.host.isInHost()) {
    provider = std::make_unique<HostSessionProvider>(platform);
  } else {
    // The provider lives inside the manager, so the base it asks for is the manager's.
    auto manager = std::make_unique<AuthSessionManager>(platform, std::move(settings), nullptr);
    AuthSessionManager* raw = manager.get();
    manager->m_provider = std::make_unique<BrowserSessionProvider>(platform.keys, platform.http, platform.clock,
                                                                   [raw] { return raw->apiBase(); });
    return manager;
  }
  return std::make_unique<AuthSessionManager>(platform, std::move(settings), std::move(provider));
}

std::optional<std::string> AuthSessionManager::accessToken() const {
  if (!m_current) return std::nullopt;
  return m_current->accessToken;
}

std::string AuthSessionManager::apiBase() const { return lanternby::apiBase(m_settings, m_platform.page.location()); }

std::string AuthSessionManager::avatarAddress(std::string_view address) const {
  return lanternby::avatarAddress(address, apiBase());
}

Account AuthSessionManager::normalise(Account account) const {
  return normaliseAccount(std::move(account), [this](std::string_view address) { return avatarAddress(address); });
}

Registration AuthSessionManager::onAccount(AccountListener listener) {
  std::uint64_t id = m_listeners->nextId++;
  auto shared = std::make_shared<AccountListener>(std::move(listener));
  m_listeners->entries.emplace_back(id, shared);
  if (m_current) (*shared)(m_current->account);
  std::weak_ptr<Listeners> weak = m_listeners;
  return Registration([weak, id] {
    if (auto listeners = weak.lock())
      std::erase_if(listeners->entries, [id](const auto& entry) { return entry.first == id; });
  });
}

void AuthSessionManager::notify(const Account& account) {
  // A listener may add or remove listeners, or end the manager: work on a snapshot.
  auto snapshot = m_listeners->entries;
  std::weak_ptr<Listeners> weak = m_listeners;
  Account copy = account;
  for (const auto& [id, listener] : snapshot) {
    auto listeners = weak.lock();
    if (!listeners) return;
    bool stillListening = std::any_of(listeners->entries.begin(), listeners->entries.end(),
                                      [id = id](const auto& entry) { return entry.first == id; });
    if (stillListening) (*listener)(copy);
  }
}

void AuthSessionManager::session(bool force, std::function<void(Result<AuthSession>)> done) {
  m_provider->session(force, [this, alive = m_liveness.token(), done = std::move(done)](Result<AuthSession> obtained) {
    if (!alive.isAlive()) return;
    // An answer given before `forget` reached the provider may still carry the forgotten token.
    if (obtained && m_forgottenToken == obtained->accessToken) obtained = makeError(auth_errors::kSessionForgotten);
    if (!obtained) {
      if (done) done(obtained.error());
      return;
    }
    AuthSession adopted = adopt(std::move(obtained.value()));
    if (done && alive.isAlive()) done(std::move(adopted));
  });
}

AuthSession AuthSessionManager::adopt(AuthSession session) {
  // A provider hands back its cached record for as long as the token lasts; an account announced
  // since (updateAccount) is fresher than the one that record was issued with, so it stays.
  if (m_current && m_current->accessToken == session.accessToken)
    setSessionAccount(session, m_current->account);
  else
    setSessionAccount(session, normalise(session.account));
  m_current = session;
  auto alive = m_liveness.token();
  notify(session.account);
  if (!alive.isAlive()) return session;
  if (isRenewed(session)) {
    m_refreshRetry = 0;
    scheduleRefresh(std::max(session.expiresAtMs - kRefreshMarginMs - m_platform.clock.nowMs(), kEarliestRefreshMs));
  } else if (!m_scheduledRefresh.active() && !m_refreshing) {
    // A session already inside the refresh margin: what a provider keeps through an outage. Only
    // a renewed one ends the back-off, so a request adopting it again does not restart the delays.
    scheduleRetry();
  }
  return session;
}

bool AuthSessionManager::isRenewed(const AuthSession& session) const {
  return session.expiresAtMs - m_platform.clock.nowMs() > kRefreshMarginMs;
}

void AuthSessionManager::scheduleRefresh(double delayMs) {
  m_scheduledRefresh = m_platform.scheduler.after(delayMs, [this] {
    m_scheduledRefresh.release();
    refreshInBackground();
  });
}

void AuthSessionManager::scheduleRetry() {
  std::size_t position = std::min<std::size_t>(m_refreshRetry, std::size(kRefreshRetryDelaysMs) - 1);
  ++m_refreshRetry;
  scheduleRefresh(kRefreshRetryDelaysMs[position]);
}

void AuthSessionManager::refreshInBackground() {
  m_refreshing = true;
  session(false, [this, forgets = m_forgets](Result<AuthSession> refreshed) {
    m_refreshing = false;
    if (forgets != m_forgets) return;                     // forgotten meanwhile: nothing left to keep fresh
    if (refreshed.ok() && isRenewed(*refreshed)) return;  // adoption has already set the next refresh
    // Failed, or only handed back the session that still works: try again after the next delay.
    scheduleRetry();
  });
}

Account AuthSessionManager::updateAccount(Account account) {
  Account normalised = normalise(std::move(account));
  if (m_current) setSessionAccount(*m_current, normalised);
  notify(normalised);
  return normalised;
}

void AuthSessionManager::forget(std::function<void(Result<void>)> done) {
  ++m_forgets;
  if (m_current) m_forgottenToken = m_current->accessToken;
  m_current.reset();
  m_scheduledRefresh.reset();
  m_provider->forget([alive = m_liveness.token(), done = std::move(done)](Result<void> outcome) {
    if (alive.isAlive() && done) done(outcome);
  });
}

void AuthSessionManager::signModerationChallenge(std::string message,
                                                 std::function<void(Result<ModerationSignature>)> done) {
  m_provider->signModerationChallenge(
      std::move(message), [alive = m_liveness.token(), done = std::move(done)](Result<ModerationSignature> signature) {
        if (alive.isAlive()) done(std::move(signature));
      });
}

}  // namespace lanternby
