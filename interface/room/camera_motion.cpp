/*
 * Stateless functions that turn pointer movement, elapsed time and focus into a new focus, a nudge
 * or the slider's reading. The drag and fling results are clamped to 0…1, so a pan stops at the
 * plate's edge.
 */
#include "camera_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lanternby::room::camera {

double easeOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return 1 - std::pow(1 - t, 3);
}

double dragFocus(double startFocus, double dx, double stageWidth) {
  return std::clamp(startFocus - dx / std::max(1.0, stageWidth), 0.0, 1.0);
}

std::optional<double> flingTarget(double focus, double velocityPxPerMs, double msSinceLastMove, double stageWidth) {
  double v = velocityPxPerMs * std::max(0.0, 1 - msSinceLastMove / kVelocityDecayMs);
  if (std::abs(v) < kFlingThresholdPxPerMs) return std::nullopt;
  return std::clamp(focus - v * kFlingDistanceMs / std::max(1.0, stageWidth), 0.0, 1.0);
}

namespace {
double ease(double u) { return 0.5 - std::cos(std::numbers::pi * std::clamp(u, 0.0, 1.0)) / 2; }
}  // namespace

double coachOffset(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // The three legs meet at equal values: 0 to 0.023, then down by 0.038 to −0.015, then back to 0.
  // The cosine ease is flat at both ends, so the turns are smooth.
  if (t < 0.34) return ease(t / 0.34) * 0.023;
  if (t < 0.7) return 0.023 - ease((t - 0.34) / 0.36) * 0.038;
  return -0.015 + ease((t - 0.7) / 0.3) * 0.015;
}

double coachDirection(double focus) { return focus > 0.74 ? -1 : 1; }

double sliderValue(double focus) { return std::round(focus * 1000) / 10; }

std::string sliderValueText(double value) {
  return std::to_string(static_cast<long>(std::lround(value))) + "% across the room";
}

}  // namespace lanternby::room::camera
