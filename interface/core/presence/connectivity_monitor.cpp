/*
 * Turns the client's connection events into one status and guards the wait for a snapshot with a
 * timer. Two flags steer the phase: whether a snapshot is awaited, and whether one was confirmed
 * since the scope began, which separates stale from not yet loaded. Status changes go through
 * publish(), which drops repeats, and nothing is published after destroy().
 */
#include "connectivity_monitor.h"

namespace lanternby::presence {

std::string_view connectivityPhaseName(ConnectivityPhase phase) {
  switch (phase) {
    case ConnectivityPhase::Checking:
      return "checking";
    case ConnectivityPhase::Reconnecting:
      return "reconnecting";
    case ConnectivityPhase::Stale:
      return "stale";
    case ConnectivityPhase::Live:
      return "live";
    case ConnectivityPhase::Unavailable:
      return "unavailable";
  }
  return "checking";
}

ConnectivityMonitor::ConnectivityMonitor(Scheduler& scheduler, Options options)
    : m_scheduler(scheduler), m_options(std::move(options)) {}

void ConnectivityMonitor::setHandler(Handler handler) {
  if (m_destroyed) return;
  m_handler = std::move(handler);
  if (m_handler) m_handler(m_status);
}

void ConnectivityMonitor::publish(ConnectivityStatus status) {
  if (m_destroyed || status == m_status) return;
  m_status = std::move(status);
  if (m_handler) {
    Handler handler = m_handler;  // the handler may replace itself
    handler(m_status);
  }
}

void ConnectivityMonitor::startTimer() {
  m_snapshotTimer = m_scheduler.after(kSnapshotTimeoutMs, [this] { timerFired(); });
}

void ConnectivityMonitor::beginScope(int attempt) {
  if (m_destroyed) return;
  // Forgets the previous scope's snapshot, so a drop in the new scope reads as reconnecting, not
  // stale.
  m_hasConfirmedSnapshot = false;
  m_awaitingSnapshot = true;
  publish({ConnectivityPhase::Checking, attempt, std::nullopt});
  startTimer();
}

void ConnectivityMonitor::reconnect(int attempt, std::optional<std::string> reason) {
  if (m_destroyed || !hasScope()) return;
  m_awaitingSnapshot = true;
  // A drop without a reason leaves an unavailable status as it is; one with a reason replaces it.
  if (!(m_status.phase == ConnectivityPhase::Unavailable && !reason)) {
    auto phase = m_hasConfirmedSnapshot ? ConnectivityPhase::Stale : ConnectivityPhase::Reconnecting;
    publish({phase, attempt, std::move(reason)});
  }
  // A running limit is kept, so repeated drops cannot postpone the timeout.
  if (!m_snapshotTimer.active()) startTimer();
}

void ConnectivityMonitor::retry(int attempt) {
  if (m_destroyed || !hasScope()) return;
  m_awaitingSnapshot = true;
  publish({m_hasConfirmedSnapshot ? ConnectivityPhase::Stale : ConnectivityPhase::Checking, attempt, std::nullopt});
  startTimer();
}

void ConnectivityMonitor::authenticated(int attempt) {
  if (m_destroyed || !m_awaitingSnapshot) return;
  startTimer();
}

void ConnectivityMonitor::confirm(int attempt) {
  if (m_destroyed) return;
  m_awaitingSnapshot = false;
  m_hasConfirmedSnapshot = true;
  stopTimer();
  publish({ConnectivityPhase::Live, attempt, std::nullopt});
}

void ConnectivityMonitor::reject(int attempt) {
  if (m_destroyed) return;
  // Still awaiting, so a later authentication arms the timer again.
  m_awaitingSnapshot = true;
  stopTimer();
  publish({ConnectivityPhase::Unavailable, attempt, std::string(kReasonUnexpectedData)});
}

void ConnectivityMonitor::timerFired() {
  // The registration is spent; drop it without cancelling so active() tells the truth.
  m_snapshotTimer.release();
  if (m_destroyed || !m_awaitingSnapshot || !hasScope()) return;
  bool offline = m_options.isOffline && m_options.isOffline();
  int attempt = m_options.attempt ? m_options.attempt() : m_status.attempt;
  publish({ConnectivityPhase::Unavailable, attempt, std::string(offline ? kReasonOffline : kReasonTimeout)});
  // Comes after the publish: if onTimeout leads to reconnect() without a reason, the unavailable
  // status is already set and stays.
  if (m_options.onTimeout) m_options.onTimeout();
}

void ConnectivityMonitor::destroy() {
  m_destroyed = true;
  stopTimer();
  m_handler = nullptr;
}

}  // namespace lanternby::presence
