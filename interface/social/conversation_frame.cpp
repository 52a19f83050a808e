/*
 * Computes the window's geometry from plain values and keeps the result as JSON in the key-value
 * store. When clamping, size is settled before position, since the right limit needs the final
 * width and the top limit needs the final horizontal span to tell which obstacles matter. The
 * default frame goes through the same clamping, while a resize bounds only the edges being
 * dragged. Reading a remembered window does not clamp it, so its frame may not fit the present
 * viewport.
 */
#include "conversation_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "interface/core/api/json_fields.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::social {
namespace {

std::string fixed(double value, int decimals) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The allowed size along one axis: at least the minimum, at most the viewport less its margins
// (but never below the minimum).
double clampSize(double requested, double minimum, double available) {
  // With a minimum of 300 and 1000 available, the largest size is 972, so 1200 becomes 972 and 100
  // becomes 300. With 310 available, every request gives 300.
  double largest = std::max(minimum, available - 2 * kFrameMargin);
  double smallest = std::min(minimum, largest);
  return std::min(std::max(smallest, requested), largest);
}

}  // namespace

double minimumTop(double x, double width, const ViewportBox& viewport, const std::vector<Obstacle>& obstacles) {
  double top = viewport.top + kFrameMargin;
  for (const Obstacle& o : obstacles) {
    // An obstacle counts only if its span, widened by the clearance, overlaps the frame's. With
    // kWindowControls and a viewport top of 0, a frame at x 18 must start at 56 or lower, while
    // one at x 96 needs only the 14 margin.
    bool clear = x >= o.right + kObstacleClearance || x + width <= o.left - kObstacleClearance;
    if (!clear) top = std::max(top, o.bottom + kObstacleClearance);
  }
  return top;
}

Frame clampFrame(const Frame& requested, const ViewportBox& viewport, const std::vector<Obstacle>& obstacles) {
  Frame frame;
  frame.width = clampSize(requested.width, kFrameMinWidth, viewport.width);
  frame.height = clampSize(requested.height, kFrameMinHeight, viewport.height);
  frame.x = std::min(std::max(viewport.left + kFrameMargin, requested.x),
                     viewport.left + viewport.width - frame.width - kFrameMargin);
  double topBound = minimumTop(frame.x, frame.width, viewport, obstacles);
  // If the height does not fit below topBound, topBound wins and the frame runs past the bottom
  // margin, so its top stays clear of the obstacles.
  frame.y = std::min(std::max(topBound, requested.y),
                     std::max(topBound, viewport.top + viewport.height - frame.height - kFrameMargin));
  return frame;
}

Frame defaultFrame(const ViewportBox& viewport, const std::vector<Obstacle>& obstacles) {
  Frame frame;
  frame.width = std::min(kFrameMinWidth, viewport.width - 2 * kFrameMargin);
  frame.height = std::min(kFrameMinHeight, viewport.height - 2 * kFrameMargin);
  frame.x = viewport.left + kFrameDefaultLeft;
  // A viewport 900 high with its top at 0 gives 900 - 340 - 18 = 542. At 400 high the same sum is
  // 42, so 76 is taken, and without obstacles clampFrame then lifts it to 46 to keep the bottom
  // margin.
  frame.y = viewport.top + std::max(kFrameDefaultMinTop, viewport.height - frame.height - kFrameDefaultLeft);
  return clampFrame(frame, viewport, obstacles);
}

Frame resizeFrame(const Frame& start, const std::string& edges, double dx, double dy, const ViewportBox& viewport,
                  const std::vector<Obstacle>& obstacles) {
  // Edges not named stay where they started. Upper bounds are raised to their lower bounds because
  // std::clamp is undefined when the two cross. Dragging w by 200 on a frame from 100 to 500 stops
  // at 200, leaving the minimum width of 300.
  double west = start.x, east = start.x + start.width, north = start.y, south = start.y + start.height;
  double right = viewport.left + viewport.width - kFrameMargin;
  double bottom = viewport.top + viewport.height - kFrameMargin;
  if (edges.find('w') != std::string::npos)
    west = std::clamp(start.x + dx, viewport.left + kFrameMargin,
                      std::max(viewport.left + kFrameMargin, east - kFrameMinWidth));
  if (edges.find('e') != std::string::npos)
    east = std::clamp(east + dx, west + kFrameMinWidth, std::max(west + kFrameMinWidth, right));
  // Taken after the horizontal edges have moved, because a widened frame can come under an
  // obstacle the starting frame cleared.
  double top = minimumTop(west, east - west, viewport, obstacles);
  if (edges.find('n') != std::string::npos)
    north = std::clamp(start.y + dy, top, std::max(top, south - kFrameMinHeight));
  if (edges.find('s') != std::string::npos)
    south = std::clamp(south + dy, north + kFrameMinHeight, std::max(north + kFrameMinHeight, bottom));
  return Frame{west, north, east - west, south - north};
}

KeyLight keyLightFor(const Frame& frame, const ViewportBox& viewport) {
  double cx = (frame.x + frame.width / 2 - viewport.left) / std::max(1.0, viewport.width);
  double cy = (frame.y + frame.height / 2 - viewport.top) / std::max(1.0, viewport.height);
  // Offsets from a reference point at 0.3 across and 0.14 above the viewport, in fractions of its
  // size. Strength is 1 at that point and one half at a distance of 0.62. The highlight shifts
  // against the offset, towards the point, and a frame centred straight below it gets an angle of
  // 180deg.
  double dx = cx - 0.3, dy = cy + 0.14;
  double strength = 1 / (1 + (dx * dx + dy * dy) / (0.62 * 0.62));
  double lightX = std::clamp(0.5 - dx * (viewport.width / std::max(1.0, frame.width)) * 0.34, 0.0, 1.0);
  double lightY = std::clamp(0.5 - dy * (viewport.height / std::max(1.0, frame.height)) * 0.34, 0.0, 1.0);
  double angle = std::round(90 + std::atan2(dy, dx) * 180 / std::numbers::pi);
  return KeyLight{fixed(lightX, 3),
                  fixed(lightY, 3),
                  fixed(0.34 + 0.66 * strength, 3),
                  fixed(angle, 0) + "deg",
                  fixed((0.5 - lightX) * 62, 1) + "px",
                  fixed((0.5 - lightY) * 62, 1) + "px"};
}

RememberedWindow readRememberedWindow(KeyValueStore& storage) {
  RememberedWindow remembered;
  auto text = storage.get(kConversationWindowKey);
  auto json = text ? parseJson(*text) : std::nullopt;
  if (!json || !json->is_object()) return remembered;
  const Json* version = json_fields::member(*json, "version");
  const Json* frame = json_fields::member(*json, "frame");
  if (!version || !version->is_number() || version->get<double>() != 1 || !frame) return remembered;
  auto x = json_fields::finiteNumber(*frame, "x");
  auto y = json_fields::finiteNumber(*frame, "y");
  auto width = json_fields::finiteNumber(*frame, "width");
  auto height = json_fields::finiteNumber(*frame, "height");
  // One missing or non-finite number drops the whole record: enabled and context are read only
  // after this check, so they keep their defaults too.
  if (!x || !y || !width || !height) return remembered;
  remembered.frame = Frame{*x, *y, *width, *height};
  remembered.enabled = json_fields::boolean(*json, "enabled").value_or(true);
  remembered.context = json_fields::text(*json, "context").value_or("room");
  return remembered;
}

// The version and field names must match what readRememberedWindow checks, or the next read falls
// back to the defaults.
void writeRememberedWindow(KeyValueStore& storage, const Frame& frame, bool enabled, const std::string& context) {
  Json frameJson{{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
  storage.set(kConversationWindowKey,
              writeJson(Json{{"version", 1}, {"frame", frameJson}, {"enabled", enabled}, {"context", context}}));
}

}  // namespace lanternby::social
