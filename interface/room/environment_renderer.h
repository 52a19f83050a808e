// The lake in motion: over the exact rectangle of the painted lake, one small transparent WebGL
// canvas draws either the looping water video blended into the plate through its mask, or, when
// the video is not there, a shimmer that displaces and relights the plate's own lake pixels. The
// shimmer follows the room clock, so every window of a place shows the same phase. It draws 20
// frames a second with focus and 8 without, nothing while the window is hidden, and any failure
// leaves the plain plate (logged only with "diag").
//
//   EnvironmentRenderer lake(platform, root, stage, manifest.environment, std::nullopt);
//   lake.start();                    // once the user is seated and the page is idle
//   lake.synchronize(serviceTimeMs);  // from each welcome
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "environment_manifest.h"
#include "interface/platform/platform.h"
#include "stage.h"

namespace lanternby::room {

inline constexpr double kEnvironmentIdleTimeoutMs = 300;
inline constexpr double kFirstVideoFrameMs = 1800;
inline constexpr double kVideoStallMs = 1500;

enum class EnvironmentPhase { Idle, Loading, Shown, Failed, Lost, Destroyed };

class EnvironmentRenderer {
 public:
  EnvironmentRenderer(Platform& platform, NodeId root, Stage& stage, std::optional<std::string> manifestPath,
                      std::optional<double> fixedTimeSeconds);
  ~EnvironmentRenderer();
  EnvironmentRenderer(const EnvironmentRenderer&) = delete;
  EnvironmentRenderer& operator=(const EnvironmentRenderer&) = delete;

  // Begins loading, once; nothing after destroy, without a manifest, or when still.
  void start();
  // The service's time (ms) at this moment; ignored when not finite or with a fixed time.
  void synchronize(double serviceTimeMs);
  void destroy();

  bool still() const { return m_still; }
  // --- inspection for tests ---
  EnvironmentPhase phaseForTesting() const { return m_phase; }
  bool runningForTesting() const { return m_running; }
  NodeId canvasForTesting() const { return m_canvas; }
  // Which layer ids draw now: videos that work, or the shimmer.
  std::vector<std::string> drawableLayersForTesting() const;

 private:
  struct Layer;
  void idle(std::function<void()> next);
  void fail(const std::string& error);
  void loadManifest();
  void createGraphics();
  Result<void> buildGraphics();
  void loadLayers();
  void layersLoaded();
  void finishStartup();
  void verifyVideos(std::function<void()> next);
  void layout();
  void reveal();
  void resume();
  void stop();
  void queue();
  void draw(double roomSeconds);
  bool videoWorking(const Layer& layer) const;
  void failVideo(Layer& layer);
  void startVideo(Layer& layer);
  void releaseGraphics();
  void releaseVideos();
  void onContext(bool lost);
  void applyVisibility();
  double interval() const;

  Platform& m_platform;
  NodeId m_root;
  Stage& m_stage;
  std::optional<std::string> m_url;
  std::optional<double> m_fixedTime;
  bool m_still = false;
  bool m_shaderOnly = false;
  bool m_diag = false;
  EnvironmentPhase m_phase = EnvironmentPhase::Idle;
  bool m_started = false, m_running = false, m_focused = true, m_revealed = false;
  RoomClock m_clock;
  EnvironmentManifest m_manifest;
  std::vector<std::unique_ptr<Layer>> m_layers;
  NodeId m_canvas = 0;
  std::unique_ptr<GlContext> m_gl;
  GlObject m_positions = 0, m_texCoords = 0, m_videoProgram = 0, m_shaderProgram = 0;
  CanvasBounds m_bounds;
  int m_backingWidth = 1, m_backingHeight = 1;
  double m_nextFrame = 0;
  int m_pendingLayers = 0;
  std::shared_ptr<AbortController> m_abort;
  Registration m_step, m_timer, m_frame, m_revealFrame, m_onResize, m_onLost, m_onRestored;
  Registrations m_windowListeners;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby::room
