// Embedded frames: messages between this page and the page inside one <iframe>, and how much of
// an element is in view. The frame element itself is built through the Dom.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dom.h"
#include "registration.h"

namespace lanternby {

struct FrameMessage {
  std::string origin;  // the sender's origin, as the browser reports it
  std::string json;    // the message data as JSON text; "null" when it cannot be written as JSON
};

class Frames {
 public:
  virtual ~Frames() = default;

  // Posts a JSON value (sent as the parsed value, not as text) to the window inside frame; the
  // browser delivers it only while that window's document has targetOrigin. Malformed JSON and
  // a frame without a window send nothing.
  virtual void post(NodeId frame, std::string_view json, std::string_view targetOrigin) = 0;
  // Messages posted to this window by the window inside frame, and by no other window.
  virtual Registration listen(NodeId frame, std::function<void(const FrameMessage&)> handler) = 0;
  // An IntersectionObserver on node against the viewport: handler receives the visible fraction
  // (0–1) whenever it crosses one of the thresholds, and once when observing starts.
  virtual Registration observeIntersection(NodeId node, std::vector<double> thresholds,
                                           std::function<void(double ratio)> handler) = 0;
};

}  // namespace lanternby
