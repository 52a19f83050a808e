// Whether the quit sequence has begun: the first exit request sets it, later ones see it set.
#pragma once

#include <atomic>

namespace lanternby::host {

struct ExitState {
  std::atomic<bool> exitStarted{false};
};

}  // namespace lanternby::host
