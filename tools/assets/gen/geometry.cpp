/*
 * Turns points and height functions into SVG element text without angle brackets, so a caller can
 * wrap it in a tag and add attributes. Point lists become straight or curved paths, and ridges are
 * sampled from a function of x. The seeded noise keeps no state: the same x and seed give the same
 * value again.
 */
#include "geometry.h"

#include <cmath>
#include <cstdint>

namespace lanternby::assets {

std::string pathOf(const std::string& d) { return "path d=\"" + d + "\""; }

std::string polygon(const std::vector<Pt>& points) {
  std::string d;
  for (size_t i = 0; i < points.size(); ++i) d += (i ? "L" : "M") + fmt(points[i].x) + " " + fmt(points[i].y);
  return pathOf(d + "Z");
}

// Places each Bézier handle a sixth of the way along the line between a point's two neighbours.
// The list must not be empty: n - 1 is unsigned, and the callers read points[0].
static std::string curveSegments(const std::vector<Pt>& p, bool closed) {
  std::string d;
  size_t n = p.size();
  size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    // Closed curves wrap the index, so -1 of five points gives 4; open ones repeat the end point.
    auto at = [&](long k) {
      if (closed) return p[size_t((k % long(n) + long(n)) % long(n))];
      return p[size_t(std::max(0L, std::min(long(n) - 1, k)))];
    };
    Pt p0 = at(long(i) - 1), p1 = at(long(i)), p2 = at(long(i) + 1), p3 = at(long(i) + 2);
    Pt c1{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6};
    Pt c2{p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6};
    d += "C" + fmt(c1.x) + " " + fmt(c1.y) + " " + fmt(c2.x) + " " + fmt(c2.y) + " " + fmt(p2.x) + " " + fmt(p2.y);
  }
  return d;
}

std::string smoothClosed(const std::vector<Pt>& points) {
  return pathOf("M" + fmt(points[0].x) + " " + fmt(points[0].y) + curveSegments(points, true) + "Z");
}

std::string smoothOpenData(const std::vector<Pt>& points) {
  return "M" + fmt(points[0].x) + " " + fmt(points[0].y) + curveSegments(points, false);
}

std::string rect(double x, double y, double w, double h, double rx) {
  std::string out = "rect x=\"" + fmt(x) + "\" y=\"" + fmt(y) + "\" width=\"" + fmt(w) + "\" height=\"" + fmt(h) + "\"";
  if (rx > 0) out += " rx=\"" + fmt(rx) + "\"";
  return out;
}

std::string ellipse(double cx, double cy, double rx, double ry) {
  return "ellipse cx=\"" + fmt(cx) + "\" cy=\"" + fmt(cy) + "\" rx=\"" + fmt(rx) + "\" ry=\"" + fmt(ry) + "\"";
}

std::string circle(double cx, double cy, double r) {
  return "circle cx=\"" + fmt(cx) + "\" cy=\"" + fmt(cy) + "\" r=\"" + fmt(r) + "\"";
}

std::string ridge(const std::function<double(double)>& top, double x0, double x1, double bottom, double step) {
  std::string d = "M" + fmt(x0) + " " + fmt(bottom);
  // Running to x1 + step and clamping puts the last sample exactly on x1: 0 to 10 in steps of 6
  // gives 0, 6, 10.
  for (double x = x0; x < x1 + step; x += step) {
    double cx = std::min(x, x1);
    d += "L" + fmt(cx) + " " + fmt(top(cx));
  }
  d += "L" + fmt(x1) + " " + fmt(bottom) + "Z";
  return pathOf(d);
}

std::string ridgeLine(const std::function<double(double)>& top, double x0, double x1, double step) {
  std::string d;
  for (double x = x0; x < x1 + step; x += step) {
    double cx = std::min(x, x1);
    d += (d.empty() ? "M" : "L") + fmt(cx) + " " + fmt(top(cx));
  }
  return pathOf(d);
}

static double lattice(int64_t i, uint32_t seed) {
  uint64_t h = uint64_t(i) * 0x9e3779b97f4a7c15ull ^ (uint64_t(seed) << 32 | seed);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return double(h >> 11) / 9007199254740992.0 * 2 - 1;
}

double noise1(double x, uint32_t seed) {
  double f = std::floor(x);
  double t = x - f;
  // Eases the blend so its slope is zero at whole x, which hides the joins between cells.
  double s = t * t * (3 - 2 * t);
  int64_t i = int64_t(f);
  return lattice(i, seed) * (1 - s) + lattice(i + 1, seed) * s;
}

double fractal1(double x, uint32_t seed, int octaves) {
  double sum = 0, weight = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += noise1(x * std::pow(2.0, o), seed + uint32_t(o) * 101u) * weight;
    total += weight;
    weight *= 0.5;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the result in the range of
  // noise1; octaves must be at least 1.
  return sum / total;
}

}  // namespace lanternby::assets
