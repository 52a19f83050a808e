/*
 * Keeps one volume and mute pair and tells subscribers when it changes. Each setter works out the
 * next pair and hands it to change, which drops it when it equals the current one. The stored
 * volume stays above 0, so silence is held by the mute flag alone.
 */
#include "audio_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lanternby::screen {

namespace {
// NaN and both infinities become 0, so they read as silence.
double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }
}  // namespace

AudioState::AudioState(double volume, bool muted) {
  double v = unit(volume);
  m_levels = {v > 0 ? v : 1, muted || v <= 0};
}

void AudioState::setVolume(double volume) {
  double v = unit(volume);
  change(v > 0 ? AudioLevels{v, false} : AudioLevels{m_levels.volume, true});
}

void AudioState::setMuted(bool muted) { change({m_levels.volume, muted}); }

void AudioState::restoreVolume(double volume) {
  double v = unit(volume);
  if (v > 0) change({v, m_levels.muted});
}

void AudioState::reconcile(double volume, bool muted) {
  double v = unit(volume);
  change({v > 0 ? v : m_levels.volume, muted || v <= 0});
}

Registration AudioState::subscribe(std::function<void(const AudioLevels&)> subscriber) {
  int id = m_next++;
  subscriber(m_levels);
  m_subscribers.emplace(id, std::move(subscriber));
  // The handle captures this, so the state must outlive it.
  return Registration([this, id] { m_subscribers.erase(id); });
}

void AudioState::change(AudioLevels next) {
  if (next == m_levels) return;
  m_levels = next;
  // Callbacks may unsubscribe during the round, so ids are looked up afresh and a copy of the
  // function runs; erasing the entry cannot destroy it mid-call.
  std::vector<int> ids;
  for (auto& [id, subscriber] : m_subscribers) ids.push_back(id);
  for (int id : ids) {
    auto it = m_subscribers.find(id);
    if (it == m_subscribers.end()) continue;
    auto subscriber = it->second;
    subscriber(m_levels);
  }
}

}  // namespace lanternby::screen
