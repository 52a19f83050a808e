/*
 * Carries a player from construction to readiness or failure, then keeps its playback in step with
 * the page. The constructor starts a time limit, and a subclass ends the wait through becomeReady
 * or failBeforeReady. Reported states, visibility changes and the frame's visible ratio feed the
 * autoplay and hidden-page decisions, which reach the player through the subclass's send methods.
 */
#include "screen_video_base.h"

#include <algorithm>
#include <cmath>

namespace lanternby::screen {

std::string cannotPlayError(int code) { return "YouTube could not play this video (" + std::to_string(code) + ")"; }

ScreenVideoBase::ScreenVideoBase(Platform& platform, Frames& frames, NodeId mount, ScreenVideoOptions options,
                                 ScreenVideoDone done)
    : Region(platform),
      m_platform(platform),
      m_frames(frames),
      m_mount(mount),
      m_options(std::move(options)),
      m_done(std::move(done)) {
  // A timeout of zero, below zero or NaN falls back to 15 seconds.
  m_limit = after(m_options.timeoutMs > 0 ? m_options.timeoutMs : 15000,
                  [this] { failBeforeReady(makeError(kTooSlowError)); });
}

ScreenVideoBase::~ScreenVideoBase() = default;

double ScreenVideoBase::playbackRate() const {
  return std::isfinite(m_rate) && m_rate >= 0.25 && m_rate <= 2 ? m_rate : 1;
}

void ScreenVideoBase::becomeReady() {
  m_ready = true;
  timers().cancel(m_limit);
  if (m_frame) {
    // The second threshold lies just above one half because tryAutoplay needs a ratio strictly
    // over 0.5; a call at exactly 0.5 would be refused.
    if (m_options.autoplay)
      own(m_frames.observeIntersection(m_frame, {0, 0.500001}, [this](double ratio) {
        m_inView = ratio;
        tryAutoplay();
      }));
    listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) {
      tryAutoplay();
      applyHiddenPause();
    });
  }
  // Moved into a local so the callback outlives this handle if it destroys it; no member may be
  // touched after the call.
  auto done = std::exchange(m_done, nullptr);
  if (done) done(Result<void>());  // may destroy this handle
}

void ScreenVideoBase::failBeforeReady(Error error) {
  if (m_ready) return;
  timers().cancel(m_limit);
  auto done = std::exchange(m_done, nullptr);
  endPlayer();
  reset();  // the frame goes with the failure
  m_frame = 0;
  if (done) done(std::move(error));
}

void ScreenVideoBase::tryAutoplay() {
  if (m_autoplayTried || !m_ready || !m_options.autoplay) return;
  // An unmet condition leaves m_autoplayTried false, so a later scroll or visibility change can
  // try again.
  if (m_platform.dom.documentHidden() || m_inView <= 0.5) return;
  m_autoplayTried = true;
  sendPlay();
}

void ScreenVideoBase::noteState(int state) {
  m_state = state;
  applyHiddenPause();
}

void ScreenVideoBase::applyHiddenPause() {
  bool running = m_state == player_state::kPlaying || m_state == player_state::kBuffering;
  if (!m_platform.dom.documentHidden() || !running) {
    m_pausedForHiddenState.reset();
    return;
  }
  // Playing while hidden sends one pause; a change to buffering sends another, and a reported
  // pause clears the memory.
  if (m_pausedForHiddenState == m_state) return;  // once for that state
  m_pausedForHiddenState = m_state;
  sendPause();
}

void ScreenVideoBase::fadeToSilent(double ms) {
  timers().cancel(m_fade);
  double from = m_audio.get().muted ? 0 : m_audio.get().volume;
  auto finish = [this] {
    m_audio.setMuted(true);
    sendMuted();
  };
  if (ms <= 0) {
    sendFadeVolume(0);
    finish();
    return;
  }
  double start = m_platform.clock.monotonicMs();
  // One step per frame along V·(1 − a)²; the state keeps its volume, so unmuting restores it.
  struct Fade {
    static void run(ScreenVideoBase* self, double from, double start, double ms, std::function<void()> finish) {
      // The early return for ms <= 0 keeps this division valid. From volume 0.8, halfway through
      // gives 0.8 · 0.5 · 0.5 = 0.2.
      double a = std::clamp((self->m_platform.clock.monotonicMs() - start) / ms, 0.0, 1.0);
      self->sendFadeVolume(from * (1 - a) * (1 - a));
      if (a >= 1) {
        finish();
        return;
      }
      self->m_fade = self->nextFrame([self, from, start, ms, finish](double) { run(self, from, start, ms, finish); });
    }
  };
  Fade::run(this, from, start, ms, finish);
}

}  // namespace lanternby::screen
