// Moving and resizing the screen by its wooden frame: a press on a rail moves it, on a corner
// resizes it with the opposite corner kept put; the screen follows the pointer with a short
// smoothing (none with reduced motion) and settles on the pointer's placement when released.
// Cancelling (a lost capture, the window losing focus, a stage resize) keeps where it got to.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "interface/core/ui/region.h"
#include "screen_placement.h"

namespace lanternby::screen {

class ScreenFrameDrag {
 public:
  static constexpr double kSmoothingMs = 70;
  static constexpr double kLongestFrameMs = 64;
  static constexpr double kScaleSettle = 0.0005, kPositionSettle = 0.001;

  struct Hooks {
    std::function<StagePixels()> stage;
    std::function<const ScreenRig*()> rig;
    std::function<Placement()> placement;
    std::function<void(const Placement&)> apply;  // show this placement (lay the screen out)
    std::function<void(bool moving, bool active)> manipulating;
    std::function<void()> ended;  // released or cancelled
    std::function<bool()> reducedMotion;
  };

  // Builds the rails and corners inside frame; owner's region owns them and the listeners.
  ScreenFrameDrag(ui::Region& owner, ui::Element frame, Hooks hooks);

  bool dragging() const { return m_kind.has_value(); }
  // Ends a drag without committing it.
  void cancel();
  // Eases to a placement (at once with reduced motion).
  void glideTo(const Placement& target);

 private:
  enum class Kind { Move, Resize };
  void press(DomEvent& event);
  void follow(DomEvent& event);
  void release();
  void step(double frameMs);
  void stopGliding();

  ui::Region& m_owner;
  ui::Element m_frame;
  Hooks m_hooks;
  std::optional<Kind> m_kind;
  std::string m_corner;
  int m_pointer = 0;
  double m_startX = 0, m_startY = 0;
  Placement m_start, m_target, m_current;
  ui::Timers::Key m_glide = 0;
  double m_lastFrame = 0;
};

}  // namespace lanternby::screen
