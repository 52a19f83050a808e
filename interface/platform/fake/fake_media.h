// FakeMedia: audio elements as a recording model. What a browser would decide the test sets:
//   setAutoplayAllowed(false)  play() is refused until allowed again (a first click, in a browser)
//   failPlays(true)            play() rejects for another reason (no source, a decode error)
//   loadMetadata(node, s)      the duration becomes s and "loadedmetadata" fires on the element
// Playback follows the FakeLoop's clock: a playing element's currentTime moves with monotonic
// time, wrapping at the duration when it loops. pause() and a successful play() send "pause" /
// "play" on the element as the browser does, on a later task; setCurrentTime seeks and sends
// "seeked" on a later task. externalPause() is a pause by someone else (a media key).
// calls(node) lists what the code asked of the element: "play", "pause", "load".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_dom.h"
#include "fake_loop.h"
#include "interface/platform/media.h"

namespace lanternby {

class FakeMedia final : public Media {
 public:
  FakeMedia(FakeDom& dom, FakeLoop& loop) : m_dom(dom), m_loop(loop) {}
  FakeDom& dom() { return m_dom; }

  Registration play(NodeId element, std::function<void(PlayOutcome)> done) override;
  void pause(NodeId element) override;
  void load(NodeId element) override;
  bool paused(NodeId element) override { return state(element).paused; }
  bool seeking(NodeId element) override { return state(element).seeking; }
  int readyState(NodeId element) override { return state(element).readyState; }
  double duration(NodeId element) override { return state(element).duration; }
  double currentTime(NodeId element) override;
  bool setCurrentTime(NodeId element, double seconds) override;
  double volume(NodeId element) override { return state(element).volume; }
  void setVolume(NodeId element, double volume) override;
  bool muted(NodeId element) override { return state(element).muted; }
  void setMuted(NodeId element, bool muted) override { state(element).muted = muted; }
  bool loops(NodeId element) override { return state(element).loop; }
  void setLoop(NodeId element, bool loop) override;

  // --- what the test decides ---
  void setAutoplayAllowed(bool allowed) { m_autoplayAllowed = allowed; }
  void failPlays(bool fail) { m_failPlays = fail; }
  void refuseSeeks(bool refuse) { m_refuseSeeks = refuse; }
  void loadMetadata(NodeId element, double durationSeconds);
  // The element has its first frame ("loadeddata"; readyState 2).
  void loadData(NodeId element);
  void externalPause(NodeId element);

  // --- what the test reads ---
  const std::vector<std::string>& calls(NodeId element) { return state(element).calls; }
  int pendingPlays() const { return static_cast<int>(m_pendingPlays.size()); }

 private:
  struct State {
    bool paused = true, seeking = false, muted = false, loop = false;
    int readyState = 0;
    double duration = 0.0 / 0.0;  // NaN: no metadata yet
    double position = 0;          // seconds at playingSinceMs, or the current time while paused
    double playingSinceMs = 0;
    double volume = 1;
    std::vector<std::string> calls;
  };
  State& state(NodeId element) { return m_elements[element]; }
  void settle(NodeId element);  // folds elapsed playback into position
  void fire(NodeId element, const char* type);

  FakeDom& m_dom;
  FakeLoop& m_loop;
  std::map<NodeId, State> m_elements;
  std::map<std::uint64_t, std::function<void(PlayOutcome)>> m_pendingPlays;
  std::uint64_t m_nextPlay = 1;
  bool m_autoplayAllowed = true, m_failPlays = false, m_refuseSeeks = false;
};

}  // namespace lanternby
