// RoomCamera: horizontal panning of the room on narrow portrait touch windows. A swipe or the
// slider moves the stage's focus, a quick swipe flings on, a one-time coach shows how, and while
// the shared screen is open the room is centred ("immersive").
//
// It follows the media query kCameraQuery: while it matches, the root has "room--mobile-camera",
// the stage follows the camera's focus and the slider and hint are shown (by the style sheet);
// otherwise the plate is centred and the camera only remembers a focus asked for.
#pragma once

#include <optional>

#include "camera_motion.h"
#include "interface/core/ui/region.h"
#include "interface/core/ui/timers.h"
#include "interface/platform/platform.h"
#include "stage.h"

namespace lanternby::room {

inline constexpr char kCameraQuery[] = "(orientation: portrait) and (max-width: 1024px) and (pointer: coarse)";
inline constexpr char kReducedMotionQuery[] = "(prefers-reduced-motion: reduce)";

class RoomCamera {
 public:
  // Borrows the root and the stage, which outlive the camera.
  RoomCamera(Platform& platform, NodeId root, Stage& stage);
  ~RoomCamera();
  RoomCamera(const RoomCamera&) = delete;
  RoomCamera& operator=(const RoomCamera&) = delete;

  // Clamped to 0…1. While inactive it is only remembered.
  void focusOn(double focus, bool animate = true);
  // Entering centres the room and remembers the focus; leaving returns to it.
  void setImmersive(bool immersive);

  double focus() const { return m_focus; }
  bool active() const { return m_active; }
  bool immersive() const { return m_immersive; }
  bool coachVisible() const { return m_coachVisible; }

  // Stops every motion and timer, removes the listeners, the classes it set, the slider and the
  // hint, and centres the stage again. Also done by the destructor.
  void destroy();

 private:
  void setActive(bool active);
  void pointerDown(DomEvent& event);
  void pointerMove(DomEvent& event);
  void pointerUp(DomEvent& event);
  void swallowClick(DomEvent& event);
  void endTracking();
  void sliderInput();

  void moveTo(double target, bool animate);
  void animateFocus(double from, double target, double startedAt);
  void setFocus(double focus);  // the stage (when active) and the slider follow
  void stopAnimation();
  void updateSlider();
  bool reducedMotion() const;

  void scheduleCoach();
  void showCoach();
  void playCoachMotion(double base, double direction, double startedAt);
  void hideCoach();

  Platform& m_platform;
  ui::Element m_root;
  Stage& m_stage;
  ui::Region m_nav;
  ui::Region m_hint;
  ui::Element m_range;
  Registrations m_listeners;
  ui::Timers m_timers;
  Registration m_animation;
  bool m_destroyed = false;

  bool m_active = false;
  bool m_immersive = false;
  double m_focus = 0.5;
  std::optional<int> m_pointerId;
  double m_startX = 0, m_startY = 0, m_startFocus = 0.5;
  double m_lastX = 0, m_lastAt = 0, m_velocity = 0;
  bool m_dragging = false;
  bool m_suppressClick = false;
  ui::Timers::Key m_suppressTimer = 0;
  ui::Timers::Key m_coachTimer = 0;
  ui::Timers::Key m_coachDismissTimer = 0;
  bool m_coachVisible = false;
  std::optional<double> m_immersivePreviousFocus;
};

}  // namespace lanternby::room
