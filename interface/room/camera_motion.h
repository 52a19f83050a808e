// The arithmetic of the room camera's pan: drag, fling, focus easing and the coach's nudge. Focus
// is the fraction of the plate width centred in the window, 0…1.
#pragma once

#include <optional>
#include <string>

namespace lanternby::room::camera {

inline constexpr double kDragThresholdPx = 10;
inline constexpr double kFlingThresholdPxPerMs = 0.18;
inline constexpr double kFlingDistanceMs = 140;
inline constexpr double kVelocityDecayMs = 90;
inline constexpr double kClickSuppressionMs = 450;
inline constexpr double kFocusAnimationMs = 300;
inline constexpr double kCoachDelayMs = 850;
inline constexpr double kCoachDelayArrivingMs = 1150;
inline constexpr double kCoachMotionMs = 1050;
inline constexpr double kCoachDismissMs = 3200;
inline constexpr char kCoachSeenKey[] = "lanternby:room-pan-coach.v1";
inline constexpr double kSmallestFocusChange = 0.001;

// 1 − (1 − t)³, for t in 0…1.
double easeOutCubic(double t);

// The focus under a drag of dx logical pixels that began at startFocus, on a plate drawn
// stageWidth wide.
double dragFocus(double startFocus, double dx, double stageWidth);

// Where a released pan comes to rest: nothing when it does not fling. The release velocity
// decays to nothing for a pointer held still for the decay window before it was lifted.
std::optional<double> flingTarget(double focus, double velocityPxPerMs, double msSinceLastMove, double stageWidth);

// The coach's nudge at progress t (0…1), before its direction is applied; 0 at both ends.
double coachOffset(double t);
// −1 when the focus is above 0.74 (nudge back towards the middle), else +1.
double coachDirection(double focus);

// What the slider shows: round(focus·1000)/10, and its value text.
double sliderValue(double focus);
std::string sliderValueText(double value);

}  // namespace lanternby::room::camera
