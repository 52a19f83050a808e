// When an update card looks on its own: a first time shortly after the window opened, then at
// a steady interval, and whenever the window wakes (focus, back online, shown again from the
// page cache, visible again), but not more than once per wake spacing across those triggers.
#pragma once

#include <functional>
#include <optional>

#include "interface/core/ui/timers.h"
#include "interface/platform/platform.h"

namespace lanternby::update {

struct CheckTiming {
  double firstDelayMs = 12'000;
  double intervalMs = 900'000;
  double wakeSpacingMs = 2'000;
};

class AutomaticChecks {
 public:
  AutomaticChecks(Platform& platform, CheckTiming timing, std::function<void()> check);
  AutomaticChecks(const AutomaticChecks&) = delete;
  AutomaticChecks& operator=(const AutomaticChecks&) = delete;

 private:
  void woke();

  Platform& m_platform;
  CheckTiming m_timing;
  std::function<void()> m_check;
  std::optional<double> m_lastWakeAt;
  ui::Timers m_timers;
  Registrations m_listeners;
};

}  // namespace lanternby::update
