// Stage: the room's plate laid over the window by cover fit, kept as one StageRect that every
// layer reads (through rect(), toScreen() and scalar(), or by listening with onResize()).
//
//   room::Stage stage(platform, root, plate, {2560, 1600});
//   own(stage.onResize([this](const room::StageRect& rect) { placeSeats(rect); }));
//   stage.setHorizontalFocus(0.3);  // pans a plate wider than the window; none centres it
//
// A size change of the root re-measures on the next animation frame (changes within one frame
// coalesce); a change of density or focus re-measures at once. At standard density the plate sits
// on whole device pixels with no transform (a transformed bitmap renders soft there); at higher
// density it is placed by a transform.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "interface/platform/listener_list.h"
#include "interface/platform/platform.h"
#include "interface/platform/registration.h"
#include "stage_geometry.h"

namespace lanternby::room {

class Stage {
 public:
  using ResizeListener = ListenerList<const StageRect&>::Listener;

  // The plate's width and height attributes are set to the plate size.
  Stage(Platform& platform, NodeId root, NodeId plate, PlateSize size);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  const StageRect& rect() const { return m_current; }
  PlateSize plateSize() const { return m_size; }
  Point toScreen(double nx, double ny) const { return room::toScreen(m_current, nx, ny); }
  double scalar(double plateValue) const { return plateValue * m_current.scale; }
  // A disc of this diameter centred at (x, y), snapped as this display needs.
  DiscBox snapDisc(double x, double y, double diameter) const;
  double devicePixelRatio() const;
  bool standardDensity() const { return m_standardDensity; }

  // The listener hears every new rect; the registration removes it.
  [[nodiscard]] Registration onResize(ResizeListener listener) { return m_listeners.add(std::move(listener)); }
  // Clamped to 0…1; none centres the plate. A change re-measures and notifies at once.
  void setHorizontalFocus(std::optional<double> focus);
  std::optional<double> horizontalFocus() const { return m_horizontalFocus; }

  // Stops observing, removes --room-crisp-ring from the root, cancels a pending re-measure and
  // drops every listener. Also done by the destructor.
  void destroy();

 private:
  StageRect measure() const;
  void apply();
  void update();  // measure, apply, notify
  void scheduleRemeasure();
  void setCrispRing();

  Platform& m_platform;
  NodeId m_root;
  NodeId m_plate;
  PlateSize m_size;
  StageRect m_current;
  std::optional<double> m_horizontalFocus;
  bool m_standardDensity = true;
  bool m_destroyed = false;
  ListenerList<const StageRect&> m_listeners;
  Registration m_observer;
  Registration m_densityWatch;
  Registration m_frame;
};

}  // namespace lanternby::room
