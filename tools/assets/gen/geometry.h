// Path helpers for the painter: polygons, smooth closed curves, ridges.
#pragma once

#include "svg.h"

#include <functional>
#include <string>
#include <vector>

namespace lanternby::assets {

struct Pt {
  double x, y;
};

std::string pathOf(const std::string& d);
std::string polygon(const std::vector<Pt>&);
// A closed Catmull-Rom curve through the points.
std::string smoothClosed(const std::vector<Pt>&);
// An open Catmull-Rom curve as path data (no "M" prefix handling by caller).
std::string smoothOpenData(const std::vector<Pt>&);
std::string rect(double x, double y, double w, double h, double rx = 0);
std::string ellipse(double cx, double cy, double rx, double ry);
std::string circle(double cx, double cy, double r);
// The area under y = top(x) from x0 to x1, down to `bottom`.
std::string ridge(const std::function<double(double)>& top, double x0, double x1, double bottom, double step = 6);

// The line y = top(x) alone, for strokes.
std::string ridgeLine(const std::function<double(double)>& top, double x0, double x1, double step = 6);

// Smooth 1-D value noise in -1…1, seeded; `period` makes it repeat.
double noise1(double x, uint32_t seed);
double fractal1(double x, uint32_t seed, int octaves);

}  // namespace lanternby::assets
