/*
 * Models playback as a position plus the moment it was last brought up to date, so no timer has to
 * tick while an element plays. settle() folds the elapsed time into the position, and it must run
 * before a change to anything that calculation uses, such as the pause flag, the duration or
 * looping. State changes take effect at once, while play results and most events go out as tasks
 * posted on the loop. The two metadata and data loaders instead dispatch their events before they
 * return.
 */
#include "fake_media.h"

#include <algorithm>
#include <cmath>

namespace lanternby {

// With a duration of 10 and a position of 4, 7500 ms of play gives 11.5, which becomes 1.5 when
// looping and 10 otherwise. An element that reaches its end stays unpaused. Without a known
// positive duration the position grows without limit.
void FakeMedia::settle(NodeId element) {
  State& s = state(element);
  if (s.paused) return;
  double now = m_loop.monotonicMs();
  double position = s.position + (now - s.playingSinceMs) / 1000;
  if (std::isfinite(s.duration) && s.duration > 0 && position >= s.duration)
    position = s.loop ? std::fmod(position, s.duration) : s.duration;
  s.position = position;
  s.playingSinceMs = now;
}

double FakeMedia::currentTime(NodeId element) {
  settle(element);
  return state(element).position;
}

void FakeMedia::fire(NodeId element, const char* type) {
  // The type is copied into a string owned by the task, which runs after this call has returned.
  m_loop.postTask([this, element, type = std::string(type)] {
    DomEvent event;
    event.type = type;
    event.cancelable = false;
    m_dom.dispatchEvent(element, event, false);
  });
}

Registration FakeMedia::play(NodeId element, std::function<void(PlayOutcome)> done) {
  state(element).calls.emplace_back("play");
  // The outcome is fixed now, even if the test changes its settings before the task runs. Refusal
  // takes precedence over failure, and neither touches the playback state.
  PlayOutcome outcome = !m_autoplayAllowed ? PlayOutcome::Refused
                        : m_failPlays      ? PlayOutcome::Failed
                                           : PlayOutcome::Playing;
  if (outcome == PlayOutcome::Playing && state(element).paused) {
    state(element).paused = false;
    state(element).playingSinceMs = m_loop.monotonicMs();
    // Posted ahead of the result task, so listeners hear "play" before done is called. An element
    // that is already playing sends no event but still reports Playing.
    fire(element, "play");
  }
  std::uint64_t id = m_nextPlay++;
  m_pendingPlays.emplace(id, std::move(done));
  m_loop.postTask([this, id, outcome] {
    auto it = m_pendingPlays.find(id);
    if (it == m_pendingPlays.end()) return;
    auto callback = std::move(it->second);
    // Erased before the call, so the callback may drop its own registration or start another play.
    m_pendingPlays.erase(it);
    if (callback) callback(outcome);
  });
  // Ending the registration only drops the callback; playback and its event go ahead.
  return Registration([this, id] { m_pendingPlays.erase(id); });
}

void FakeMedia::pause(NodeId element) {
  state(element).calls.emplace_back("pause");
  if (state(element).paused) return;
  // Must come before the flag is set, since settle() does nothing for a paused element and the
  // time played so far would be lost.
  settle(element);
  state(element).paused = true;
  fire(element, "pause");
}

void FakeMedia::externalPause(NodeId element) {
  if (state(element).paused) return;
  settle(element);
  state(element).paused = true;
  fire(element, "pause");
}

void FakeMedia::load(NodeId element) {
  State& s = state(element);
  s.calls.emplace_back("load");
  // Read before the reset below, because "pause" is sent only if playback was interrupted, and
  // then ahead of "emptied". Volume, mute and looping survive a load.
  bool wasPlaying = !s.paused;
  s.paused = true;
  s.seeking = false;
  s.position = 0;
  s.readyState = 0;
  s.duration = 0.0 / 0.0;
  if (wasPlaying) fire(element, "pause");
  fire(element, "emptied");
}

bool FakeMedia::setCurrentTime(NodeId element, double seconds) {
  if (m_refuseSeeks || !std::isfinite(seconds)) return false;
  State& s = state(element);
  settle(element);
  // Clamps to the playable range: with a duration of 10, 12 becomes 10 and -1 becomes 0. While the
  // duration is unknown only the lower bound applies.
  s.position = std::max(0.0, std::isfinite(s.duration) ? std::min(seconds, s.duration) : seconds);
  s.playingSinceMs = m_loop.monotonicMs();
  s.seeking = true;
  m_loop.postTask([this, element] {
    // Cleared before the event goes out, so a "seeked" listener already finds the seek finished.
    state(element).seeking = false;
    DomEvent event;
    event.type = "seeked";
    event.cancelable = false;
    m_dom.dispatchEvent(element, event, false);
  });
  return true;
}

void FakeMedia::setVolume(NodeId element, double volume) {
  // Values that are not finite become 0 first, because clamping NaN would return NaN; infinity
  // therefore also gives 0, not 1.
  state(element).volume = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0);
}

void FakeMedia::setLoop(NodeId element, bool loop) {
  // Time already played is settled under the old rule: 12 seconds into a 10 second element is 10
  // without looping but would be 2 with it.
  settle(element);
  state(element).loop = loop;
}

void FakeMedia::loadMetadata(NodeId element, double durationSeconds) {
  State& s = state(element);
  settle(element);
  s.duration = durationSeconds;
  // Raised but never lowered, so metadata that arrives after data does not undo readyState 2.
  s.readyState = std::max(s.readyState, 1);
  DomEvent event;
  event.type = "loadedmetadata";
  event.cancelable = false;
  m_dom.dispatchEvent(element, event, false);
}

void FakeMedia::loadData(NodeId element) {
  State& s = state(element);
  settle(element);
  s.readyState = std::max(s.readyState, 2);
  DomEvent event;
  event.type = "loadeddata";
  event.cancelable = false;
  m_dom.dispatchEvent(element, event, false);
}

}  // namespace lanternby
