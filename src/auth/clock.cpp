/*
 * Reads the adjustable system clock, so successive results can go backwards.
 */
#include "clock.h"

#include <chrono>

namespace lanternby::auth {

int64_t SystemClock::nowSeconds() const {
  using namespace std::chrono;
  // The cast truncates: 1.9 s gives 1.
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace lanternby::auth
