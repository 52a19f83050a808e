/*
 * Clamps both inputs, then scales the base delay: attempt 3 with random01 0.5 gives 4000 * (0.8 +
 * 0.2) = 4000.
 */
#include "reconnect_delay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lanternby::presence {

double reconnectDelay(int attempt, double random01) {
  int last = static_cast<int>(std::size(kReconnectDelaysMs)) - 1;
  double base = kReconnectDelaysMs[std::clamp(attempt, 0, last)];
  return std::round(base * (0.8 + 0.4 * std::clamp(random01, 0.0, 1.0)));
}

}  // namespace lanternby::presence
