/*
 * Turns window and plate sizes into the rectangle in which the plate is drawn, and maps points and
 * discs onto the screen. measureStage takes the cover rect, snaps it at standard density and pans
 * it last, so that the pan is bounded by the snapped width. Nothing is stored between calls.
 */
#include "stage_geometry.h"

#include <algorithm>
#include <cmath>

namespace lanternby::room {

double usableDevicePixelRatio(double ratio) { return std::isfinite(ratio) && ratio > 0 ? ratio : 1; }

StageRect coverRect(double windowWidth, double windowHeight, PlateSize plate) {
  if (plate.w <= 0 || plate.h <= 0) return {};
  // The larger ratio fills both axes: a 2560 × 1600 plate in 800 × 800 gives max(0.3125, 0.5) =
  // 0.5, so the width is 1280 and x is -240.
  double scale = std::max(windowWidth / plate.w, windowHeight / plate.h);
  double w = plate.w * scale;
  double h = plate.h * scale;
  return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h, scale};
}

StageRect measureStage(const StageMeasure& m) {
  StageRect rect = coverRect(m.rootWidth, m.rootHeight, m.plate);
  if (rect.w <= 0 || rect.h <= 0) return rect;
  double dpr = usableDevicePixelRatio(m.devicePixelRatio);
  if (m.standardDensity) {
    // Outward, so the plate never leaves a hairline of background at its edges.
    double left = std::floor(rect.x * dpr) / dpr;
    double top = std::floor(rect.y * dpr) / dpr;
    double right = std::ceil((rect.x + rect.w) * dpr) / dpr;
    double bottom = std::ceil((rect.y + rect.h) * dpr) / dpr;
    // Snapping can stretch the two axes unequally, so the scale is taken again from the larger
    // one.
    rect = {left, top, right - left, bottom - top, std::max((right - left) / m.plate.w, (bottom - top) / m.plate.h)};
  }
  if (!m.horizontalFocus || rect.w <= m.rootWidth) return rect;
  double minX = m.rootWidth - rect.w;
  double wanted = m.rootWidth / 2 - std::clamp(*m.horizontalFocus, 0.0, 1.0) * rect.w;
  double x = std::clamp(wanted, minX, 0.0);
  // Rounding may step past minX, which would bare the right edge, hence the second clamp.
  if (m.standardDensity) x = std::clamp(std::round(x * dpr) / dpr, minX, 0.0);
  rect.x = x;
  return rect;
}

Point toScreen(const StageRect& rect, double nx, double ny) { return {rect.x + nx * rect.w, rect.y + ny * rect.h}; }

DiscBox snapDisc(double x, double y, double diameter, double devicePixelRatio, bool standardDensity) {
  if (!standardDensity) return {x - diameter / 2, y - diameter / 2, diameter};
  double dpr = usableDevicePixelRatio(devicePixelRatio);
  double r = std::max(1.0, std::round(diameter * dpr) / dpr);
  return {std::round((x - r / 2) * dpr) / dpr, std::round((y - r / 2) * dpr) / dpr, r};
}

}  // namespace lanternby::room
