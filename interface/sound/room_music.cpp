/*
 * Plays one place's music as an endless loop on two audio elements, with m_active naming the
 * current one. start() plays it and seeks to the saved position; a repeating check then watches
 * for the loop point, loads the other element ahead of it, crossfades and unloads the old one.
 * m_starting, m_playing and m_crossing keep these stages apart, and volume fades and the resuming
 * of outside pauses stand back during a crossing. A hidden page gets no crossfade and relies on
 * the element's own loop.
 */
#include "room_music.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lanternby::sound {
namespace {

// NaN and infinity become 0, which setVolume() takes as a mute and restoreVolume() ignores.
double clampVolume(double volume) { return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0; }

}  // namespace

RoomMusic::RoomMusic(Platform& platform, ui::Element container, std::string placeId, std::string source,
                     double defaultVolume, std::function<void()> onStateChange)
    : Region(platform),
      m_media(platform.media),
      m_dom(platform.dom),
      m_clock(platform.clock),
      m_storage(platform.storage),
      m_placeId(std::move(placeId)),
      m_source(std::move(source)),
      m_onStateChange(std::move(onStateChange)),
      m_defaultVolume(std::isfinite(defaultVolume) ? std::clamp(defaultVolume, 0.0, 1.0) : kDefaultMusicVolume),
      m_state(loadMusicState(m_storage, m_defaultVolume)) {
  // The first element loads at once; the second stays empty until the loop point comes near.
  m_tracks[0] = el("audio", {{"preload", "auto"}, {"src", m_source}, {"aria-hidden", "true"}, {"hidden", true}});
  m_tracks[1] = el("audio", {{"preload", "none"}, {"aria-hidden", "true"}, {"hidden", true}});
  for (int i = 0; i < 2; ++i) {
    NodeId track = m_tracks[i].id();
    m_tracks[i].setAttr("data-source", m_source);
    m_media.setLoop(track, true);
    // Both elements begin silent; the fade at the end of start() raises the active one.
    m_media.setVolume(track, 0);
    listen(m_tracks[i], "pause", [this, track](DomEvent&) { onTrackPause(track); });
  }
  syncMute();
  setRoot(el("div", {{"class", "room-music"}, {"aria-hidden", "true"}, {"hidden", true}}, {m_tracks[0], m_tracks[1]}));
  mount(container);

  listen(kWindowTarget, "pagehide", [this](DomEvent&) { save(); });
  listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) { onVisibilityChange(); });
  // Captured before any other handler, so that a press the page swallows still counts as the gesture.
  listen(kWindowTarget, "pointerdown", [this](DomEvent&) { retryStart(); }, {.capture = true});
  start();
}

RoomMusic::~RoomMusic() {
  // Saved while the active element still has its source, since release() takes the source away and
  // the position with it.
  save();
  endCrossfadeEarly();
  for (auto& play : m_plays) play = {};
  m_positionWait.clear();
  for (auto& track : m_tracks) release(track.id());
}

double RoomMusic::effectiveVolume() const {
  if (m_state.muted) return 0;
  return m_state.volume * (m_ducked ? kDuckFactor : 1);
}

// A volume of 0 reads as muted even when the flag is off, in line with syncMute().
MusicVolume RoomMusic::getState() const { return {m_state.volume, m_state.muted || m_state.volume == 0}; }

void RoomMusic::setVolume(double volume) {
  volume = clampVolume(volume);
  if (volume == 0) {
    m_state.muted = true;  // the volume to return to is kept
  } else {
    m_state.volume = volume;
    m_state.muted = false;
  }
  applyStateChange(kSliderFadeMs);
}

void RoomMusic::setMuted(bool muted) {
  m_state.muted = muted;
  applyStateChange(kMuteFadeMs);
}

// Stores a level to return to without touching the mute or the elements; 0 leaves the old level
// standing.
void RoomMusic::restoreVolume(double volume) {
  volume = clampVolume(volume);
  if (volume > 0) m_state.volume = volume;
  save();
  if (m_onStateChange) m_onStateChange();
}

void RoomMusic::setDucked(bool ducked) {
  if (ducked == m_ducked) return;
  m_ducked = ducked;
  syncMute();
  // A running crossfade needs no fade of its own here, as its steps read effectiveVolume() on each
  // frame.
  if (!m_crossing) applyVolume(ducked ? kDuckFadeMs : kUnduckFadeMs);
}

void RoomMusic::applyStateChange(double fadeMs) {
  syncMute();
  applyVolume(fadeMs);
  save();
  if (m_onStateChange) m_onStateChange();
  // Does nothing once the music plays; before that, a change in the panel is one more attempt to
  // start.
  start();
}

void RoomMusic::syncMute() {
  bool silent = m_state.muted || m_state.volume == 0;
  for (auto& track : m_tracks) m_media.setMuted(track.id(), silent);
}

// --- starting ---

void RoomMusic::start() {
  if (m_playing || m_starting) return;
  // Held until restorePosition() reports, because a second call to it would clear the waits of the
  // first.
  m_starting = true;
  NodeId track = activeTrack();
  // The outcome is not needed: a refusal leaves the element paused, and the next press retries.
  m_plays[m_active] = m_media.play(track, [](PlayOutcome) {});
  auto position = m_state.positions.find(m_placeId);
  // 0.0 / 0.0 is NaN, which restorePosition() takes as nothing to seek to.
  double seconds = position == m_state.positions.end() ? 0.0 / 0.0 : position->second;
  restorePosition(track, seconds, [this](bool restored) {
    m_starting = false;
    if (!restored) return;  // abandoned: the next press tries again
    // Means that the position is settled, not that sound is heard: after a refused play the
    // element is still paused, and retryStart() or the boundary check resumes it.
    m_playing = true;
    applyVolume(kFirstStartFadeMs);
    startMonitoring();
  });
}

void RoomMusic::retryStart() {
  if (!m_playing) {
    start();
  } else if (m_media.paused(activeTrack()) && !m_starting && !m_crossing) {
    resume(activeTrack());
  }
}

void RoomMusic::resume(NodeId track) {
  int index = track == m_tracks[0].id() ? 0 : 1;
  m_plays[index] = m_media.play(track, [](PlayOutcome) {});
}

// Reports true when playback can go on from where the element now stands, and false when the
// attempt is given up. done may run before this returns, and is not called at all if the
// destructor clears the waits first.
void RoomMusic::restorePosition(NodeId track, double seconds, std::function<void(bool)> done) {
  m_positionWait.clear();
  if (m_dom.getAttribute(track, "data-unloaded")) return done(false);
  if (!std::isfinite(seconds)) return done(true);
  auto seek = [this, track, seconds, done](bool haveMetadata) {
    m_positionWait.clear();
    if (!haveMetadata) return done(false);
    double duration = m_media.duration(track);
    if (!std::isfinite(duration)) return done(true);
    // Stays a second clear of the end: 95 saved for a 90 second track seeks to 89, and a track
    // under a second seeks to 0.
    if (!m_media.setCurrentTime(track, std::clamp(seconds, 0.0, std::max(0.0, duration - 1)))) return done(false);
    if (!m_media.seeking(track)) return done(true);
    // Each handler finishes from a copy: clearing the waits destroys the handler itself.
    m_positionWait += m_dom.listen(track, "seeked", [this, done](DomEvent&) {
      auto finish = done;
      m_positionWait.clear();
      finish(true);
    });
    m_positionWait += m_dom.listen(track, "error", [this, done](DomEvent&) {
      auto finish = done;
      m_positionWait.clear();
      finish(false);
    });
  };
  // A ready state of 1 means that the metadata is loaded, so the duration can be read without
  // waiting for the event.
  if (m_media.readyState(track) >= 1) return seek(true);
  m_positionWait += m_dom.listen(track, "loadedmetadata", [seek](DomEvent&) {
    auto run = seek;
    run(true);
  });
  for (const char* failure : {"error", "abort", "emptied"})
    m_positionWait += m_dom.listen(track, failure, [seek](DomEvent&) {
      auto run = seek;
      run(false);
    });
}

// --- the loop point ---

void RoomMusic::startMonitoring() {
  // Cancelled first, so that calling this again still leaves one timer of each kind.
  timers().cancel(m_monitor);
  timers().cancel(m_saveTimer);
  m_monitor = every(kBoundaryCheckMs, [this] { watchBoundary(); });
  m_saveTimer = every(kSaveMs, [this] { save(); });
}

void RoomMusic::watchBoundary() {
  if (m_crossing) return;
  NodeId track = activeTrack();
  if (m_playing && !m_starting && m_media.paused(track)) return resume(track);  // paused from outside
  double duration = m_media.duration(track);
  if (!std::isfinite(duration)) return;
  m_media.setLoop(track, true);
  if (m_dom.documentHidden()) return;  // hidden pages rely on the native loop
  // The floor of 0.1 keeps the boundary above zero for a track no longer than the lead.
  double boundary = std::max(0.1, duration - kCrossfadeLeadSeconds);
  double now = m_media.currentTime(track);
  if (duration - now <= kPrepareSeconds) prepare(inactiveTrack());
  if (now >= boundary) crossAt(boundary);
}

void RoomMusic::prepare(NodeId track) {
  // A source means that loading is already under way, so the repeated checks and crossAt() can
  // call this without restarting it.
  if (m_dom.getAttribute(track, "src")) return;
  m_dom.removeAttribute(track, "data-unloaded");
  m_dom.setAttribute(track, "src", m_source);
  m_dom.setAttribute(track, "preload", "auto");
  m_media.load(track);
}

void RoomMusic::crossAt(double boundary) {
  // Set before play() is asked, since its outcome may come later and further checks must not begin
  // a second crossing meanwhile.
  m_crossing = true;
  NodeId from = activeTrack(), to = inactiveTrack();
  int toIndex = 1 - m_active;
  prepare(to);
  // Falls back to the old element, which goes on with its native loop. A later check past the
  // boundary tries again.
  auto abandon = [this, from, to] {
    release(to);
    m_media.setVolume(from, effectiveVolume());
    m_crossing = false;
  };
  // The check notices the boundary a little late, so the new element skips the same amount: at
  // 88.2 with a boundary of 88 it starts from 0.2.
  if (!m_media.setCurrentTime(to, std::max(0.0, m_media.currentTime(from) - boundary))) return abandon();
  m_media.setVolume(to, 0);
  m_media.setMuted(to, m_state.muted || m_state.volume == 0);
  m_plays[toIndex] = m_media.play(to, [this, from, to, toIndex, abandon](PlayOutcome outcome) {
    if (outcome != PlayOutcome::Playing) return abandon();
    if (m_dom.documentHidden()) return abandon();
    crossfade(from, to, [this, from, to, toIndex, abandon](bool completed) {
      if (!completed) return abandon();
      // Marked before pausing, so that onTrackPause() knows the event as intended.
      m_dom.setAttribute(from, "data-intentional-pause", "1");
      m_media.pause(from);
      m_media.setCurrentTime(from, 0);
      // From here the checks, volume changes and saves apply to the new element; until now they
      // used the old one.
      m_active = toIndex;
      release(from);
      m_crossing = false;
    });
  });
}

void RoomMusic::crossfade(NodeId from, NodeId to, std::function<void(bool completed)> done) {
  endCrossfadeEarly();
  if (m_dom.documentHidden()) {
    m_media.setVolume(from, effectiveVolume());
    m_media.setVolume(to, 0);
    return done(false);
  }
  double startedMs = m_clock.monotonicMs();
  double durationMs = kCrossfadeSeconds * 1000;
  // Shared by the frame step and the early settle, so that done runs once, whichever ends the
  // fade.
  auto finished = std::make_shared<bool>(false);
  m_settleBoundaryFade = [this, finished, done] {
    if (*finished) return;
    *finished = true;
    timers().cancel(m_boundaryFadeFrame);
    m_boundaryFadeFrame = 0;
    done(false);
  };
  // Each frame holds the step; the step holds itself only weakly, so it ends with its last frame.
  auto step = std::make_shared<std::function<void(double)>>();
  std::weak_ptr<std::function<void(double)>> self = step;
  *step = [this, from, to, startedMs, durationMs, finished, done, self](double) {
    if (*finished) return;
    double p = std::clamp((m_clock.monotonicMs() - startedMs) / durationMs, 0.0, 1.0);
    double level = effectiveVolume();
    // An equal-power fade: the squares of cosine and sine add up to 1, so halfway each element
    // stands at about 0.71 of the level instead of dipping to half.
    m_media.setVolume(from, level * std::cos(p * std::numbers::pi / 2));
    m_media.setVolume(to, level * std::sin(p * std::numbers::pi / 2));
    if (p < 1) {
      m_boundaryFadeFrame = nextFrame([step = self.lock()](double t) { (*step)(t); });
      return;
    }
    *finished = true;
    m_boundaryFadeFrame = 0;
    m_settleBoundaryFade = nullptr;
    done(true);
  };
  m_boundaryFadeFrame = nextFrame([step](double t) { (*step)(t); });
}

void RoomMusic::endCrossfadeEarly() {
  if (!m_settleBoundaryFade) return;
  // Moved to a local first, so that the function outlives its own call and a nested call finds
  // nothing left to settle.
  auto settle = std::move(m_settleBoundaryFade);
  m_settleBoundaryFade = nullptr;
  settle();
}

// --- volume ---

void RoomMusic::applyVolume(double fadeMs) {
  // The crossfade sets both volumes itself and would fight with a second fade.
  if (m_crossing) return;
  timers().cancel(m_volumeFadeFrame);
  m_volumeFadeFrame = 0;
  NodeId track = activeTrack();
  m_media.setVolume(inactiveTrack(), 0);
  double target = effectiveVolume();
  // Browsers hold back animation frames in hidden pages, so the target is set at once.
  if (m_dom.documentHidden() || fadeMs <= 0) return m_media.setVolume(track, target);
  double from = m_media.volume(track);
  double startedMs = m_clock.monotonicMs();
  auto step = std::make_shared<std::function<void(double)>>();
  std::weak_ptr<std::function<void(double)>> self = step;
  *step = [this, track, from, target, startedMs, fadeMs, self](double) {
    double s = std::clamp((m_clock.monotonicMs() - startedMs) / fadeMs, 0.0, 1.0);
    // Eases out, quick at first and slow at the end: from 0 to 0.4, half the time already gives
    // 0.4 * (1 - 0.125) = 0.35.
    m_media.setVolume(track, from + (target - from) * (1 - std::pow(1 - s, 3)));
    m_volumeFadeFrame = s < 1 ? nextFrame([step = self.lock()](double t) { (*step)(t); }) : 0;
  };
  m_volumeFadeFrame = nextFrame([step](double t) { (*step)(t); });
}

// --- pauses, visibility, saving, releasing ---

void RoomMusic::onTrackPause(NodeId track) {
  if (m_dom.getAttribute(track, "data-intentional-pause")) {
    // One mark covers one event, so the next pause from outside is resumed again.
    m_dom.removeAttribute(track, "data-intentional-pause");
    return;
  }
  // Only the volume panel silences the music: media keys and the system's controls do not.
  if (track == activeTrack() && m_playing && !m_crossing) resume(track);
}

void RoomMusic::onVisibilityChange() {
  m_media.setLoop(activeTrack(), true);
  // On return the check runs at once, resuming a paused element without waiting for the next
  // timer.
  if (!m_dom.documentHidden()) return watchBoundary();
  timers().cancel(m_volumeFadeFrame);
  m_volumeFadeFrame = 0;
  // With no frames to finish the fade, the volume jumps to its target; an unfinished crossfade is
  // then settled back to the old element.
  m_media.setVolume(activeTrack(), effectiveVolume());
  endCrossfadeEarly();
}

void RoomMusic::save() {
  double at = m_media.currentTime(activeTrack());
  // An unusable position leaves the last remembered one in place.
  if (std::isfinite(at)) m_state.positions[m_placeId] = at;
  saveMusicState(m_storage, m_state);
}

void RoomMusic::release(NodeId track) {
  // The mark makes a second release do nothing, and is lifted by prepare().
  if (m_dom.getAttribute(track, "data-unloaded")) return;
  m_dom.setAttribute(track, "data-unloaded", "1");
  // A paused element sends no pause event, so a mark set on it would linger and swallow a later
  // one.
  if (!m_media.paused(track)) {
    m_dom.setAttribute(track, "data-intentional-pause", "1");
    m_media.pause(track);
  }
  m_dom.removeAttribute(track, "src");
  m_dom.setAttribute(track, "preload", "none");
  // Removing the source does not unload an element by itself; load() makes it let go of the media.
  m_media.load(track);
}

}  // namespace lanternby::sound
