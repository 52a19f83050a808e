/*
 * Maps a portal's offset to its rail, finds the next portal that is not full, and reduces wheel or
 * touch travel to a direction of -1, 0 or 1. Only WheelStepper keeps state between calls.
 */
#include "carousel.h"

#include <cmath>

namespace lanternby {

Rail railFor(int offset) {
  switch (offset) {
    case 0:
      return {"active", 0, true, true};
    case -1:
      return {"previous", 0.08, true, true};
    case 1:
      return {"next", 0.08, true, true};
    case -2:
      return {"far-previous", 0.15, true, true};
    case 2:
      return {"far-next", 0.15, true, true};
    default:
      return offset < 0 ? Rail{"hidden-previous", 0.78, false, false} : Rail{"hidden-next", 0.78, false, false};
  }
}

std::optional<int> stepIndex(const std::vector<bool>& full, int from, int direction) {
  // The starting index itself is not tested. The direction must not be 0, or the loop would stay
  // on a full portal for ever.
  for (int i = from + direction; i >= 0 && i < static_cast<int>(full.size()); i += direction)
    if (!full[static_cast<std::size_t>(i)]) return i;
  return std::nullopt;
}

int WheelStepper::add(double deltaX, double deltaY, double nowMs) {
  double delta = std::abs(deltaX) > std::abs(deltaY) ? deltaX : deltaY;
  // Input during the lock still renews the last event time, but it is not added to the sum.
  if (nowMs - m_lastEventMs >= kResetMs) m_sum = 0;
  m_lastEventMs = nowMs;
  if (nowMs < m_lockedUntilMs) return 0;
  m_sum += delta;
  if (std::abs(m_sum) < kThreshold) return 0;
  int direction = m_sum > 0 ? 1 : -1;
  // Any excess is dropped: 30 then 20 makes 50, gives one step, and the next sum starts from 0,
  // not 4.
  m_sum = 0;
  m_lockedUntilMs = nowMs + kLockMs;
  return direction;
}

int swipeStep(double travelX, double travelY) {
  // Equal travel on both axes, such as 50 and 50, counts as no swipe.
  if (std::abs(travelX) < kSwipeThresholdPx || std::abs(travelX) <= std::abs(travelY)) return 0;
  return travelX < 0 ? 1 : -1;
}

}  // namespace lanternby
