// The depth renderer: the room's plate drawn through its depth map with a per-pixel march toward
// the vanishing point, so the painting answers a camera pull and the cursor with parallax. The
// porthole in the lobby and the crossing into the room draw with it; the seated room does not.
//
//   auto dolly = DollyRenderer::create(platform, canvas, {plate, depth}, plateSize, vanish);
//   dolly.value()->resize(2);
//   dolly.value()->render(frame);
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/result.h"
#include "flicker.h"
#include "interface/platform/platform.h"
#include "room_data.h"
#include "stage_geometry.h"

namespace lanternby::room {

inline constexpr int kDollyMaxLights = 10;

struct DollyLens {
  double x = 0, y = 0, radius = 1, k = 0;
  bool operator==(const DollyLens&) const = default;
};

// One picture: where the vanishing point sits (logical px), the plate's drawn size, the camera.
struct DollyFrame {
  Point anchor;
  Point span;  // x: width, y: height
  double zoom = 1, pull = 0, brightness = 1, saturation = 1;
  Point shift;  // plate units
  std::optional<DollyLens> lens;
  std::vector<LitLamp> lights;
  std::optional<Rect> scissor;  // logical px
};

struct RestingFrame {
  Point anchor, span;
};

struct DollyImages {
  NodeId plate = 0, depth = 0;  // loaded <img> elements
};

class DollyRenderer {
 public:
  // Errors: "WebGL unavailable", "shader: <log>", "link: <log>", "texture alloc".
  static Result<std::unique_ptr<DollyRenderer>> create(Platform& platform, NodeId canvas, DollyImages images,
                                                       PlateSize plateSize, Vanish vanish);
  ~DollyRenderer();
  DollyRenderer(const DollyRenderer&) = delete;
  DollyRenderer& operator=(const DollyRenderer&) = delete;

  // The backing store becomes round(client size × ratio); nothing happens when it already is.
  void resize(double pixelRatio);
  // The seated room's framing: the plate covering the window, anchored at its vanishing point.
  RestingFrame restingFrame(double windowWidth, double windowHeight) const;
  void render(const DollyFrame& frame);
  NodeId canvas() const { return m_canvas; }
  bool lost() const { return m_lost; }
  // Heard when the context goes and when it has come back (the picture is then drawable again).
  void onContextChange(std::function<void(bool lost)> listener) { m_contextListener = std::move(listener); }
  // Asks the browser to let the context go; the renderer draws nothing afterwards.
  void destroy();

 private:
  DollyRenderer(Platform& platform, NodeId canvas, DollyImages images, PlateSize plateSize, Vanish vanish,
                std::unique_ptr<GlContext> gl);
  Result<void> build();
  void release();

  Platform& m_platform;
  NodeId m_canvas;
  DollyImages m_images;
  PlateSize m_plateSize;
  Vanish m_vanish;
  std::unique_ptr<GlContext> m_gl;
  GlObject m_program = 0, m_buffer = 0, m_plate = 0, m_depth = 0;
  int m_backingWidth = 0, m_backingHeight = 0;
  bool m_lost = false, m_destroyed = false;
  std::function<void(bool)> m_contextListener;
  Registration m_onLost, m_onRestored;
};

}  // namespace lanternby::room
