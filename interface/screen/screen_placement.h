// Where the screen hangs on the rear wall: a placement (a scale of the rig's full screen and a
// position in the free space of the allowed area) and the arithmetic that maps it to the window,
// finds the home placement, and follows a move or a corner resize.
#pragma once

#include <string_view>

#include "immersive_manifest.h"

namespace lanternby::screen {

struct Placement {
  double scale = 1;
  double x = 0.5, y = 0.5;  // 0 against the left/top edge of the free space, 1 against the right/bottom
  bool operator==(const Placement&) const = default;
};

// Logical pixels.
struct PixelRect {
  double left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The stage rectangle the plate is laid on (x, y, w, h in logical pixels).
struct StagePixels {
  double x = 0, y = 0, w = 0, h = 0;
};

inline constexpr double kAbsoluteMinimumScale = 0.25;
inline constexpr double kMinimumScreenPx = 160;
inline constexpr double kKeyboardStep = 0.025, kKeyboardShiftStep = 0.1;

PixelRect mapRect(const StagePixels& stage, const PlateRect& rect);
// Values outside 0…1 clamped; anything not finite reads as 0.5 (the scale as 1).
Placement clampedPlacement(Placement placement, double minimumScale);
double minimumScale(const StagePixels& stage, const ScreenRig& rig);
// The allowed area for a screen of the given height (the low line never squeezes the screen).
PixelRect allowedArea(const StagePixels& stage, const ScreenRig& rig, double screenHeight);
PixelRect screenBounds(const StagePixels& stage, const ScreenRig& rig, const Placement& placement);
Placement homePlacement(const StagePixels& stage, const ScreenRig& rig);
// Dragging a rail by (dx, dy) from a start placement.
Placement movedPlacement(const StagePixels& stage, const ScreenRig& rig, const Placement& start, double dx, double dy);
// Dragging a corner ("nw", "ne", "se", "sw") by (dx, dy); the opposite corner stays put.
Placement resizedPlacement(const StagePixels& stage, const ScreenRig& rig, const Placement& start,
                           std::string_view corner, double dx, double dy);
int frameThickness(double screenWidth);  // max(5, round(width × 0.014))

}  // namespace lanternby::screen
