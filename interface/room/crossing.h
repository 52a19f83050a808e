// The crossing: entering a place continues the active porthole's picture into one camera move.
// The aperture opens to the whole window while its centre travels to the vanishing point, the
// depth pull and the glass's lens relax, colour and brightness rise to the room's own, and the
// room's vignette and top scrim fade in over the last stride, so that the mounted room replaces
// the picture without a flash.
//
//   Crossing crossing(platform, container, porthole, tuning, {}, [] { mountRoom(); });
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "dolly_renderer.h"
#include "interface/core/ui/region.h"
#include "scene_tuning.h"

namespace lanternby::room {

// What the crossing continues from (the lobby's porthole).
class CrossingSource {
 public:
  virtual ~CrossingSource() = default;
  virtual DollyRenderer& dolly() = 0;
  virtual DollyFrame currentFrame() = 0;
  virtual Point centre() const = 0;
  virtual double radius() const = 0;
  virtual double dived() const = 0;  // approach progress, 0…1
  virtual std::vector<LitLamp> lightsAt(double seconds) const = 0;
  virtual double since() const = 0;  // monotonic ms of creation, the lamps' time base
  virtual NodeId canvas() const = 0;
  // Hands over: the canvas stays visible, the glass hides, its own drawing and listeners stop.
  virtual void yieldToCrossing() = 0;
};

// The easing of the move, exposed for tests.
struct CrossingPicture {
  DollyFrame frame;
  double apertureRadius = 0;
  Point apertureCentre;
  double rimOpacity = 0, finishOpacity = 0;
};

struct CrossingStart {
  DollyFrame frame;  // the porthole's at the start
  Point centre;
  double radius = 0, dived = 0;
};

CrossingPicture crossingPicture(const SceneTuning& tuning, const CrossingStart& start, const RestingFrame& rest,
                                double windowWidth, double windowHeight, double progress);

class Crossing final : public ui::Region {
 public:
  // `fixedProgress` draws that one frame and stops (design review); `done` runs once, when the
  // move finished or the crossing was destroyed.
  Crossing(Platform& platform, NodeId container, CrossingSource& source, SceneTuning tuning,
           std::optional<double> fixedProgress, std::function<void()> done);
  ~Crossing() override;

 private:
  void tick(double frameMs);
  void complete();

  Platform& m_platform;
  CrossingSource& m_source;
  SceneTuning m_tuning;
  std::optional<double> m_fixed;
  std::function<void()> m_done;
  CrossingStart m_start;
  double m_startMs = 0;
  ui::Element m_finish, m_rim;
  Registration m_frame;
};

}  // namespace lanternby::room
