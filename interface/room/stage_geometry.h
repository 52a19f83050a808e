// Where a room's plate lands in the window: cover fit, centred, snapped outward to device pixels
// on standard-density displays, and panned horizontally when the plate is wider than the window.
// Every layer over the plate (seats, glows, the lake, the screen) is placed from one StageRect,
// in plate coordinates normalised to 0…1.
#pragma once

#include <optional>

namespace lanternby::room {

// Plate size in plate pixels.
struct PlateSize {
  double w = 0, h = 0;
  bool operator==(const PlateSize&) const = default;
};

// The plate's top-left corner, drawn width and height in logical pixels, and the
// plate-pixel-to-logical-pixel scale.
struct StageRect {
  double x = 0, y = 0, w = 0, h = 0, scale = 0;
  bool operator==(const StageRect&) const = default;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A disc's box: left, top and diameter in logical pixels.
struct DiscBox {
  double left = 0, top = 0, diameter = 0;
  bool operator==(const DiscBox&) const = default;
};

// Standard density: a device pixel ratio of at most 1.25, where bitmaps must sit on whole pixels.
inline constexpr double kStandardDensityMaxRatio = 1.25;
inline constexpr char kStandardDensityQuery[] = "(max-resolution: 1.25dppx)";

// The window's ratio when it is a finite number above 0, else 1.
double usableDevicePixelRatio(double ratio);

// Scales the plate to cover W × H and centres it.
StageRect coverRect(double windowWidth, double windowHeight, PlateSize plate);

struct StageMeasure {
  double rootWidth = 0, rootHeight = 0;
  PlateSize plate;
  std::optional<double> horizontalFocus;  // the fraction of the plate width to centre, 0…1
  double devicePixelRatio = 1;
  bool standardDensity = true;
};

// Cover fit, snapped outward at standard density, then panned to the focus when the plate is
// wider than the root (only x moves).
StageRect measureStage(const StageMeasure& measure);

Point toScreen(const StageRect& rect, double nx, double ny);

// A disc of diameter d centred at (x, y), on whole device pixels at standard density.
DiscBox snapDisc(double x, double y, double diameter, double devicePixelRatio, bool standardDensity);

}  // namespace lanternby::room
