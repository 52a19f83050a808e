// Where the floating conversation window stands: the limits a frame is held to (margins, minimum
// size, clear of the top bar and the window controls), its first position, the key light that
// tints its rim, and the state remembered between runs ("lanternby:conversation-window:v1").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interface/platform/storage.h"

namespace lanternby::social {

inline constexpr double kFrameMinWidth = 300;
inline constexpr double kFrameMinHeight = 340;
inline constexpr double kFrameMargin = 14;
inline constexpr double kFrameCompactBelow = 380;
inline constexpr double kFrameDefaultLeft = 18;
inline constexpr double kFrameDefaultMinTop = 76;
inline constexpr double kObstacleClearance = 8;
inline constexpr double kKeyboardResizeStep = 12;
inline constexpr double kKeyboardResizeShiftStep = 32;
inline constexpr char kConversationWindowKey[] = "lanternby:conversation-window:v1";
inline constexpr char kFloatingQuery[] = "(pointer: fine) and (min-width: 700px)";

struct Frame {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Frame&) const = default;
};

struct ViewportBox {
  double left = 0, top = 0, width = 0, height = 0;
};

struct Obstacle {
  double left = 0, right = 0, bottom = 0;
};

// The macOS window controls' corner.
inline constexpr Obstacle kWindowControls{0, 88, 48};

double minimumTop(double x, double width, const ViewportBox& viewport, const std::vector<Obstacle>& obstacles);
Frame clampFrame(const Frame& requested, const ViewportBox& viewport, const std::vector<Obstacle>& obstacles);
Frame defaultFrame(const ViewportBox& viewport, const std::vector<Obstacle>& obstacles);

// An edge-following resize from `start` by the pointer's movement; `edges` holds n, s, e and w.
Frame resizeFrame(const Frame& start, const std::string& edges, double dx, double dy, const ViewportBox& viewport,
                  const std::vector<Obstacle>& obstacles);

struct KeyLight {
  std::string x, y, strength, angle, dx, dy;  // as written into the style variables
  bool operator==(const KeyLight&) const = default;
};
KeyLight keyLightFor(const Frame& frame, const ViewportBox& viewport);

struct RememberedWindow {
  std::optional<Frame> frame;
  bool enabled = true;
  std::string context = "room";
};
RememberedWindow readRememberedWindow(KeyValueStore& storage);
void writeRememberedWindow(KeyValueStore& storage, const Frame& frame, bool enabled, const std::string& context);

}  // namespace lanternby::social
