/*
 * Hands out the cached session while enough of its hour remains; otherwise the first caller runs
 * an exchange while later ones sleep. The runner stores what came, raises the ended count and
 * wakes them. A count of forgets tells a failing exchange whether its fallback may still be used.
 */
#include "auth_coordinator.h"

#include "authenticate.h"

namespace lanternby::auth {

AuthCoordinator::AuthCoordinator(std::unique_ptr<HttpClient> http, std::unique_ptr<CredentialStore> store,
                                 std::unique_ptr<Clock> clock, std::string serviceUrl)
    : m_http(std::move(http)),
      m_store(std::move(store)),
      m_clock(std::move(clock)),
      m_serviceUrl(std::move(serviceUrl)) {}

SessionResult AuthCoordinator::session(bool force) {
  std::unique_lock lock(m_lock);
  for (;;) {
    // For a session that arrived at second 0 the end is 3600: at 2699 the sum is 3599 and it is
    // reused, at 2700 it is renewed.
    if (!force && m_cachedSession && m_clock->nowSeconds() + kRenewMarginSeconds < m_cachedSession->validUntil)
      return m_cachedSession->session;
    if (!m_refreshing) return runExchange(lock);

    // The count is compared, not m_refreshing, because another exchange may have begun before this
    // caller gets the lock back.
    uint64_t awaited = m_exchangesEnded;
    ++m_waitingCallers;
    m_refreshDone.wait(lock, [&] { return m_exchangesEnded != awaited; });
    --m_waitingCallers;
    // A forced caller wants a token newer than the one it had, so it looks again and runs its
    // own exchange; everyone else takes what the exchange they waited for brought.
    if (!force && m_lastOutcome) return *m_lastOutcome;
  }
}

SessionResult AuthCoordinator::runExchange(std::unique_lock<std::mutex>& lock) {
  m_refreshing = true;
  std::optional<CachedSession> fallback = m_cachedSession;
  uint64_t forgetsAtStart = m_forgets;

  lock.unlock();
  SessionResult outcome = authenticate(*m_http, *m_store, m_serviceUrl);
  lock.lock();

  m_refreshing = false;
  // Read after the exchange, so a fallback whose hour ran out meanwhile is not returned.
  int64_t now = m_clock->nowSeconds();
  if (outcome) {
    m_cachedSession = CachedSession{outcome.value(), now + kSessionLifetimeSeconds};
  } else if (fallback && fallback->validUntil > now && m_forgets == forgetsAtStart) {
    outcome = fallback->session;
    m_cachedSession = std::move(fallback);
  }
  m_lastOutcome = outcome;
  ++m_exchangesEnded;
  m_refreshDone.notify_all();
  return outcome;
}

void AuthCoordinator::forget() {
  std::lock_guard lock(m_lock);
  m_cachedSession.reset();
  // A waiter that wakes after this finds no outcome and goes round again.
  m_lastOutcome.reset();
  ++m_forgets;
  m_refreshDone.notify_all();
}

void AuthCoordinator::refreshIfCached() {
  bool cached;
  {
    std::lock_guard lock(m_lock);
    cached = m_cachedSession.has_value();
  }
  if (cached) (void)session(false);
}

size_t AuthCoordinator::waitingCallersForTesting() {
  std::lock_guard lock(m_lock);
  return m_waitingCallers;
}

}  // namespace lanternby::auth
