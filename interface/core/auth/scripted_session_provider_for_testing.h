// A session provider for tests of what stands on the session manager: it hands out numbered
// tokens ("token-1", "token-2", ...) for a settable account, or the failures a test queues, as
// tasks on the loop (as the real providers answer), and reuses a fresh session unless forced.
// It records whether each call was forced.
#pragma once

#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "interface/core/auth/session_provider.h"
#include "interface/platform/scheduler.h"

namespace lanternby::testing {

inline std::string isoInstant(double epochMs) {
  std::time_t seconds = static_cast<std::time_t>(std::floor(epochMs / 1000));
  int millis = static_cast<int>(epochMs - static_cast<double>(seconds) * 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

inline Json accountJson(std::string id = "0b6c3c5e-0000-4000-8000-000000000001", std::string status = "active",
                        std::string name = "Wren") {
  return Json{{"id", id}, {"status", status}, {"displayName", name}};
}

inline Json sessionJson(const std::string& token, double expiresAtMs, const Json& account) {
  return Json{{"accessToken", token}, {"expiresAt", isoInstant(expiresAtMs)}, {"account", account}};
}

inline AuthSession makeSession(const std::string& token, double expiresAtMs, const Json& account) {
  return *readAuthSession(sessionJson(token, expiresAtMs, account));
}

class ScriptedSessionProvider final : public SessionProvider {
 public:
  ScriptedSessionProvider(Clock& clock, Scheduler& scheduler) : m_clock(clock), m_scheduler(scheduler) {}

  void session(bool force, std::function<void(Result<AuthSession>)> done) override {
    forced.push_back(force);
    // Like the real providers: a session with more than 15 minutes left is reused unless forced.
    Result<AuthSession> answer = !force && m_current && m_current->expiresAtMs - m_clock.nowMs() > 900'000
                                     ? Result<AuthSession>(*m_current)
                                     : next();
    // During an outage a call that was not forced keeps the session that has not yet expired.
    if (!answer.ok() && m_outage && !force && m_current && m_current->expiresAtMs > m_clock.nowMs())
      answer = *m_current;
    if (answer.ok()) m_current = answer.value();
    m_scheduler.postTask([alive = m_alive, done = std::move(done), answer = std::move(answer)] {
      if (*alive) done(answer);
    });
  }
  void forget(std::function<void(Result<void>)> done) override {
    ++forgets;
    m_current.reset();
    if (done) done({});
  }
  void signModerationChallenge(std::string message, std::function<void(Result<ModerationSignature>)> done) override {
    signedMessages.push_back(message);
    done(ModerationSignature{"public-key", "signature-of-" + message});
  }
  ~ScriptedSessionProvider() override { *m_alive = false; }

  // --- script ---
  void queue(Result<AuthSession> answer) { m_queue.push_back(std::move(answer)); }
  void queueFailure(std::string error) { m_queue.push_back(makeError(std::move(error))); }
  void failFromNowOn(std::string error) { m_failure = std::move(error); }
  void succeedFromNowOn() {
    m_failure.reset();
    m_outage = false;
  }
  // Exchanges fail, and the session in hand is handed back while it lasts (the providers' fallback).
  void outageFromNowOn() {
    m_failure = "authentication-challenge-failed";
    m_outage = true;
  }

  Json account = accountJson();
  double lifetimeMs = 3'600'000;
  int issued = 0;
  std::vector<bool> forced;
  int forgets = 0;
  std::vector<std::string> signedMessages;

 private:
  Result<AuthSession> next() {
    if (!m_queue.empty()) {
      Result<AuthSession> answer = std::move(m_queue.front());
      m_queue.pop_front();
      return answer;
    }
    if (m_failure) return makeError(*m_failure);
    return makeSession("token-" + std::to_string(++issued), m_clock.nowMs() + lifetimeMs, account);
  }

  Clock& m_clock;
  Scheduler& m_scheduler;
  std::deque<Result<AuthSession>> m_queue;
  std::optional<std::string> m_failure;
  bool m_outage = false;
  std::optional<AuthSession> m_current;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby::testing
