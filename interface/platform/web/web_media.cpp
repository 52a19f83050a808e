/*
 * Drives media elements through a few general page calls. State is read and written by property
 * number, with booleans carried as 0 or 1 and everything returned as a double. Only play answers
 * later, through a Callbacks entry that its Registration can drop.
 */
#include "web_media.h"

#include <algorithm>
#include <cmath>

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {

// Property numbers of lb_media_get / lb_media_set; the same table is in js/media.js.
enum MediaProperty { kPaused, kSeeking, kReadyState, kDuration, kCurrentTime, kVolume, kMuted, kLoop };

Registration WebMedia::play(NodeId element, std::function<void(PlayOutcome)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        // An empty done is accepted. Status 2 is kept apart as a refusal, and anything other than
        // 1 or 2 is a failure.
        if (done)
          done(c.status == 1 ? PlayOutcome::Playing : c.status == 2 ? PlayOutcome::Refused : PlayOutcome::Failed);
      },
      true);
  lb_media_play(element, id);
  // Dropping the registration silences the answer but does not pause the element.
  return Registration([id] { Callbacks::instance().remove(id); });
}

// In lb_media_call, 0 pauses and 1 loads.
void WebMedia::pause(NodeId element) { lb_media_call(element, 0); }
void WebMedia::load(NodeId element) { lb_media_call(element, 1); }
bool WebMedia::paused(NodeId element) { return lb_media_get(element, kPaused) != 0; }
bool WebMedia::seeking(NodeId element) { return lb_media_get(element, kSeeking) != 0; }
int WebMedia::readyState(NodeId element) { return static_cast<int>(lb_media_get(element, kReadyState)); }
double WebMedia::duration(NodeId element) { return lb_media_get(element, kDuration); }
double WebMedia::currentTime(NodeId element) { return lb_media_get(element, kCurrentTime); }

bool WebMedia::setCurrentTime(NodeId element, double seconds) {
  return lb_media_set(element, kCurrentTime, seconds) != 0;
}

double WebMedia::volume(NodeId element) { return lb_media_get(element, kVolume); }

void WebMedia::setVolume(NodeId element, double volume) {
  // The finite test comes before the clamp because NaN would pass through std::clamp. So 1.7
  // becomes 1, -0.2 becomes 0, and both NaN and infinity become 0.
  lb_media_set(element, kVolume, std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0));
}

bool WebMedia::muted(NodeId element) { return lb_media_get(element, kMuted) != 0; }
void WebMedia::setMuted(NodeId element, bool muted) { lb_media_set(element, kMuted, muted ? 1 : 0); }
bool WebMedia::loops(NodeId element) { return lb_media_get(element, kLoop) != 0; }
void WebMedia::setLoop(NodeId element, bool loop) { lb_media_set(element, kLoop, loop ? 1 : 0); }

}  // namespace lanternby::web
