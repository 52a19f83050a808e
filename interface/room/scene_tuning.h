// The one set of numbers the porthole, the crossing and the room's arrival share. Each may be
// overridden at start-up by a query parameter of the same name whose value is a finite number,
// so a designer can tune the move in a running build.
#pragma once

#include <optional>
#include <string_view>

#include "interface/platform/page.h"

namespace lanternby::room {

struct SceneTuning {
  double moveMs = 1500;          // the crossing
  double openMs = 980;           // the aperture opening to the whole window
  double pull = 0.3;             // depth parallax at full approach
  double restPull = 0.03;        // depth parallax at rest
  double hoverMs = 620;          // approach ease
  double diveRemainderMs = 300;  // finishing an unfinished approach during the crossing
  double lensK = 0.05;           // barrel strength of the glass
  double cursorShift = 0.006;    // lateral answer to the cursor, in plate units
  double brightStart = 0.83;
  double dipDepth = 0.09;
  double dipAt = 0.62;
  double dipWidth = 0.14;
  double saturationStart = 0.89;
  double rimCarry = 0.85;      // aperture progress at which the travelling rim has faded
  double chromeDelayMs = 340;  // the room's bars after arriving
};

inline constexpr double kPortalImageScaleValue = 1.0971;

SceneTuning sceneTuning(const PageLocation& location);

// A query parameter that is a non-empty finite number, or nothing.
std::optional<double> queryNumber(const PageLocation& location, std::string_view name);

}  // namespace lanternby::room
