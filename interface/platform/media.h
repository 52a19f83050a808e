// Playback of audio elements. An <audio> element is created, given its attributes (src, preload,
// loop, aria-hidden), listened to (pause, loadedmetadata, seeked, error, abort, emptied) and
// released through the Dom; this port holds what the Dom cannot reach: the element's playback
// state and its play()/pause()/load() calls. Sound is always an element, never a synthesised graph.
#pragma once

#include <functional>

#include "dom.h"
#include "registration.h"

namespace lanternby {

enum class PlayOutcome {
  Playing,  // play() resolved
  Refused,  // the autoplay rules want a user gesture first (NotAllowedError)
  Failed,   // any other rejection: no source, a decode error, an abort by pause() or load()
};

class Media {
 public:
  virtual ~Media() = default;

  // Starts playback; done receives the outcome of the play() promise. Ending the registration
  // drops the callback (the playback itself is not stopped).
  virtual Registration play(NodeId element, std::function<void(PlayOutcome)> done) = 0;
  virtual void pause(NodeId element) = 0;
  virtual void load(NodeId element) = 0;  // reloads from the current src (empties it when there is none)

  virtual bool paused(NodeId element) = 0;
  virtual bool seeking(NodeId element) = 0;
  virtual int readyState(NodeId element) = 0;   // 0 nothing, 1 metadata, 2–4 data
  virtual double duration(NodeId element) = 0;  // NaN until the metadata is known, +inf for streams
  virtual double currentTime(NodeId element) = 0;
  // Returns false when the element refused the new time (the browser threw).
  virtual bool setCurrentTime(NodeId element, double seconds) = 0;
  virtual double volume(NodeId element) = 0;
  virtual void setVolume(NodeId element, double volume) = 0;  // clamped to 0–1
  virtual bool muted(NodeId element) = 0;
  virtual void setMuted(NodeId element, bool muted) = 0;
  virtual bool loops(NodeId element) = 0;
  virtual void setLoop(NodeId element, bool loop) = 0;
};

}  // namespace lanternby
