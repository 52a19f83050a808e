// ConnectivityMonitor: whether what a screen shows of its scope (a room or the lobby) is live,
// still awaited, stale or unavailable. The presence client tells it about scopes, drops,
// authentications and snapshots; it publishes a status when phase, attempt or reason change,
// and arms a snapshot time limit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interface/platform/registration.h"
#include "interface/platform/scheduler.h"

namespace lanternby::presence {

enum class ConnectivityPhase { Checking, Reconnecting, Stale, Live, Unavailable };
std::string_view connectivityPhaseName(ConnectivityPhase phase);  // "checking", ...

inline constexpr char kReasonOffline[] = "offline";
inline constexpr char kReasonTimeout[] = "timeout";
inline constexpr char kReasonUnexpectedData[] = "unexpected-data";

struct ConnectivityStatus {
  ConnectivityPhase phase = ConnectivityPhase::Checking;
  int attempt = 0;  // the client's failed attempts when the status was set
  std::optional<std::string> reason;
  bool operator==(const ConnectivityStatus&) const = default;
};

inline constexpr double kSnapshotTimeoutMs = 9000;

class ConnectivityMonitor {
 public:
  struct Options {
    std::function<bool()> hasScopeIntent;  // the client wants a room or the lobby
    std::function<bool()> isOffline;       // the device reports no network
    std::function<int()> attempt;          // the client's current attempt, for the timer's status
    std::function<void()> onTimeout;       // no snapshot in time: close or reconnect
  };
  using Handler = std::function<void(const ConnectivityStatus&)>;

  ConnectivityMonitor(Scheduler& scheduler, Options options);

  const ConnectivityStatus& status() const { return m_status; }
  // Replaces the handler and calls it at once with the current status.
  void setHandler(Handler handler);

  void beginScope(int attempt);
  void reconnect(int attempt, std::optional<std::string> reason = std::nullopt);
  void retry(int attempt);
  void authenticated(int attempt);
  void confirm(int attempt);
  void reject(int attempt);
  void destroy();

  bool awaitingSnapshot() const { return m_awaitingSnapshot; }
  bool hasConfirmedSnapshot() const { return m_hasConfirmedSnapshot; }

 private:
  void publish(ConnectivityStatus status);
  void startTimer();
  void stopTimer() { m_snapshotTimer.reset(); }
  void timerFired();
  bool hasScope() const { return m_options.hasScopeIntent && m_options.hasScopeIntent(); }

  Scheduler& m_scheduler;
  Options m_options;
  ConnectivityStatus m_status;
  Handler m_handler;
  Registration m_snapshotTimer;
  bool m_awaitingSnapshot = false;
  bool m_hasConfirmedSnapshot = false;
  bool m_destroyed = false;
};

}  // namespace lanternby::presence
