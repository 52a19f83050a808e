// The ambient layer: what makes the painted room feel inhabited without ever moving the plate.
// Clouds drift behind each window pane, distant foliage shimmers faintly, every lamp and flame
// glows with its own flicker, and one low-rate canvas twinkles the village lights and stars and
// lifts dust motes around the lamps. Everything is light or opacity over the plate; it pauses
// while the window is hidden and never starts when the user prefers reduced motion.
//
//   AmbientLayer ambient(platform, root, stage, anima, plate, std::nullopt);
//   ambient.start();  // after two frames and an idle moment
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anima_manifest.h"
#include "flicker.h"
#include "interface/core/ui/region.h"
#include "stage.h"

namespace lanternby::room {

inline constexpr double kFoliageShimmerPeak = 0.09;
inline constexpr double kPointFps = 9;
inline constexpr int kMotesPerLight = 5;

// "flick-" and the id with everything outside a–z, A–Z, 0–9 removed.
std::string flickerAnimationName(std::string_view lightId);
// The generated style sheet: the foliage shimmer and one keyframe loop per light.
std::string ambientKeyframes(const std::vector<AnimaLight>& lights, const LightProfile& profile);

struct AmbientPoint {
  double x = 0, y = 0, size = 0, base = 0, amp = 0, period = 1, phase = 0;
  bool warm = false;
};
struct AmbientMote {
  std::size_t lamp = 0;
  double angle = 0, dist = 0, rise = 0, speed = 0, size = 0, alpha = 0;
};
// A mote's brightness over its rise: none at the start and the end.
double moteAlpha(const AmbientMote& mote);

class AmbientLayer final : public ui::Region {
 public:
  AmbientLayer(Platform& platform, NodeId root, Stage& stage, std::optional<AnimaManifest> anima, std::string platePath,
               std::optional<double> fixedTimeSeconds);
  ~AmbientLayer() override;

  // Builds everything, once; nothing without anima, after destroy or with reduced motion.
  void start();
  bool still() const { return m_still; }
  bool startedForTesting() const { return m_started; }
  bool pausedForTesting() const { return m_paused; }

 private:
  void build();
  void layout(const StageRect& stage);
  void applyVisibility();
  void loop();
  void drawPoints(double seconds);
  void showDiagnostics();

  Platform& m_platform;
  NodeId m_rootNode;
  Stage& m_stage;
  std::optional<AnimaManifest> m_anima;
  std::string m_plate;
  std::optional<double> m_at;
  const LightProfile& m_profile;
  bool m_still = false, m_started = false, m_paused = false;
  struct Strip {
    ui::Element node, band, inner;
    double x0 = 0, x1 = 0;
  };
  std::vector<Strip> m_strips;
  std::vector<ui::Element> m_foliage, m_glows, m_animated;
  ui::Element m_style, m_canvas, m_diagnostic;
  std::unique_ptr<Canvas2D> m_ctx;
  std::vector<AmbientPoint> m_points;
  std::vector<AmbientMote> m_motes;
  Registration m_timer, m_frame, m_onResize, m_diagnosticTimer;
  Registrations m_listeners;
  double m_ratio = 1;
};

}  // namespace lanternby::room
