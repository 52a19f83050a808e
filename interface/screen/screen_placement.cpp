/*
 * Pure arithmetic between three spaces: fractions of the plate, pixels in the window, and a
 * placement whose x and y are shares of the free space. mapRect turns fractions into pixels,
 * allowedArea trims the canvas at the low line, and screenBounds sets a placement into that area.
 * Moves and resizes go the other way, from pixel offsets back to shares. The trimmed area depends
 * on the screen's height, so it is worked out anew for each size.
 */
#include "screen_placement.h"

#include <algorithm>
#include <cmath>

namespace lanternby::screen {

namespace {
// std::clamp would hand NaN straight back, because its comparisons are all false, so finiteness is
// tested first. An infinity also lands in the middle, not at an edge.
double clamp01(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5; }
}  // namespace

PixelRect mapRect(const StagePixels& stage, const PlateRect& rect) {
  return {stage.x + rect.x * stage.w, stage.y + rect.y * stage.h, rect.width * stage.w, rect.height * stage.h};
}

Placement clampedPlacement(Placement placement, double minScale) {
  // std::clamp needs minScale to be at most 1; minimumScale keeps to that.
  double scale = std::isfinite(placement.scale) ? placement.scale : 1;
  return {std::clamp(scale, minScale, 1.0), clamp01(placement.x), clamp01(placement.y)};
}

double minimumScale(const StagePixels& stage, const ScreenRig& rig) {
  PixelRect size = mapRect(stage, rig.screen);
  if (size.width <= 0 || size.height <= 0) return 1;
  // The shorter side decides: a full screen of 320 × 180 px gives max(0.25, 0.5, 0.889), so 0.889.
  // Once a side is under 160 px the ratio passes 1 and the cap holds it at full scale.
  return std::min(1.0,
                  std::max({kAbsoluteMinimumScale, kMinimumScreenPx / size.width, kMinimumScreenPx / size.height}));
}

PixelRect allowedArea(const StagePixels& stage, const ScreenRig& rig, double screenHeight) {
  PixelRect area = mapRect(stage, rig.screenCanvas);
  if (rig.screenLowline) {
    double lowline = stage.y + *rig.screenLowline * stage.h;
    area.height = std::min(area.height, std::max(screenHeight, lowline - area.top));
  }
  return area;
}

PixelRect screenBounds(const StagePixels& stage, const ScreenRig& rig, const Placement& placement) {
  PixelRect size = mapRect(stage, rig.screen);
  PixelRect area = allowedArea(stage, rig, size.height * placement.scale);
  PixelRect bounds;
  bounds.width = std::min(area.width, size.width * placement.scale);
  bounds.height = std::min(area.height, size.height * placement.scale);
  bounds.left = area.left + (area.width - bounds.width) * placement.x;
  bounds.top = area.top + (area.height - bounds.height) * placement.y;
  return bounds;
}

Placement homePlacement(const StagePixels& stage, const ScreenRig& rig) {
  if (!rig.screenHome) return {1, 0.5, 0.5};
  const PlateRect& home = *rig.screenHome;
  const PlateRect& canvas = rig.screenCanvas;
  double usable = canvas.height;
  if (rig.screenLowline) usable = std::min(canvas.height, std::max(home.height, *rig.screenLowline - canvas.y));
  double freeWidth = std::max(0.0, canvas.width - std::min(canvas.width, home.width));
  double freeHeight = std::max(0.0, usable - std::min(usable, home.height));
  // One pixel as a share of the free height, so home hangs a pixel lower than the rig says: 0.0531
  // free on a 1600 px stage is 85 px, and the share about 0.012.
  double pixel = freeHeight * stage.h > 0 ? std::min(1.0, 1 / (freeHeight * stage.h)) : 0;
  Placement placement;
  placement.scale = std::clamp(home.width / rig.screen.width, kAbsoluteMinimumScale, 1.0);
  placement.x = freeWidth == 0 ? 0.5 : std::clamp((home.x - canvas.x) / freeWidth, 0.0, 1.0);
  placement.y = freeHeight == 0 ? 0.5 : std::clamp((home.y - canvas.y) / freeHeight + pixel, 0.0, 1.0);
  return placement;
}

Placement movedPlacement(const StagePixels& stage, const ScreenRig& rig, const Placement& start, double dx, double dy) {
  PixelRect bounds = screenBounds(stage, rig, start);
  PixelRect area = allowedArea(stage, rig, bounds.height);
  Placement placement = start;
  // dx and dy count from the start of the drag. With 200 px free, 50 px adds 0.25; the floor of 1
  // avoids dividing by zero when the screen fills the area.
  placement.x = std::clamp(start.x + dx / std::max(1.0, area.width - bounds.width), 0.0, 1.0);
  placement.y = std::clamp(start.y + dy / std::max(1.0, area.height - bounds.height), 0.0, 1.0);
  return placement;
}

Placement resizedPlacement(const StagePixels& stage, const ScreenRig& rig, const Placement& start,
                           std::string_view corner, double dx, double dy) {
  PixelRect size = mapRect(stage, rig.screen);
  PixelRect before = screenBounds(stage, rig, start);
  bool north = corner.find('n') != std::string_view::npos, south = corner.find('s') != std::string_view::npos;
  bool east = corner.find('e') != std::string_view::npos, west = corner.find('w') != std::string_view::npos;
  double sum = 0;
  int edges = 0;
  if (size.width > 0 && (east || west)) {
    sum += (east ? dx : -dx) / size.width;
    ++edges;
  }
  if (size.height > 0 && (north || south)) {
    sum += (south ? dy : -dy) / size.height;
    ++edges;
  }
  // A corner averages both axes: a quarter of the width with no vertical movement gives 0.125.
  double change = edges ? sum / edges : 0;
  Placement placement;
  placement.scale = std::clamp(start.scale + change, minimumScale(stage, rig), 1.0);
  double h0 = size.height * placement.scale;
  PixelRect area = allowedArea(stage, rig, h0);
  double w = std::min(area.width, size.width * placement.scale);
  double h = std::min(area.height, h0);
  // The edge opposite the dragged one is the anchor; an axis the corner does not name grows about
  // its centre.
  double left = west ? before.left + before.width - w : east ? before.left : before.left + before.width / 2 - w / 2;
  double top = north ? before.top + before.height - h : south ? before.top : before.top + before.height / 2 - h / 2;
  // With no free space left, any share gives the same position, so the middle is stored.
  placement.x = area.width - w > 0 ? std::clamp((left - area.left) / (area.width - w), 0.0, 1.0) : 0.5;
  placement.y = area.height - h > 0 ? std::clamp((top - area.top) / (area.height - h), 0.0, 1.0) : 0.5;
  return placement;
}

int frameThickness(double screenWidth) { return std::max(5, static_cast<int>(std::lround(screenWidth * 0.014))); }

}  // namespace lanternby::screen
