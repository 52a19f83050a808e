// The carousel's rails and steps: where each portal sits from its offset to the active one, and
// which portal a step left or right lands on. Pure, so the lobby's moves are tested by table.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lanternby {

struct Rail {
  std::string_view name;  // "active", "previous", "next", "far-previous", "far-next", "hidden-…"
  double depthShade = 0;  // the shade the foreground's depth layer fades from
  bool visible = true;
  bool reachable = true;  // within two steps: keyboard-reachable (unless full)
};

Rail railFor(int offset);

// From `from`, the nearest index in `direction` (-1 or +1) whose portal is not full; nothing at
// an end or when every portal that way is full.
std::optional<int> stepIndex(const std::vector<bool>& full, int from, int direction);

// Wheel input: deltas add up until their absolute sum reaches the threshold, which gives one
// step in its sign's direction; then further input is ignored for the lock time. The sum resets
// a while after the last wheel event.
class WheelStepper {
 public:
  static constexpr double kThreshold = 46;
  static constexpr double kResetMs = 180;
  static constexpr double kLockMs = 460;

  // The direction of the step this event gives (0: none).
  int add(double deltaX, double deltaY, double nowMs);

 private:
  double m_sum = 0;
  double m_lastEventMs = -1e18;
  double m_lockedUntilMs = -1e18;
};

// Horizontal touch travel of at least this much that exceeds the vertical travel steps once.
inline constexpr double kSwipeThresholdPx = 44;
inline constexpr double kClickAfterSwipeMs = 260;
// The step of a swipe (+1: to the next portal, for a leftward travel), or 0.
int swipeStep(double travelX, double travelY);

}  // namespace lanternby
