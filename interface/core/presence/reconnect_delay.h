// The reconnection back-off: a base delay by attempt, spread by a random factor of 0.8 to 1.2.
#pragma once

namespace lanternby::presence {

inline constexpr double kReconnectDelaysMs[] = {500, 1000, 2000, 4000, 8000, 15000};

// random01 in [0, 1). Attempts past the list use its last delay. Whole milliseconds.
double reconnectDelay(int attempt, double random01);

}  // namespace lanternby::presence
