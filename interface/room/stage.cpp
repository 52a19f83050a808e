/*
 * Fits the room's plate to its root element and tells listeners where it landed. Later changes run
 * through update(), which measures a new StageRect, writes it to the plate's style and then
 * notifies, so a listener finds rect() and the plate already in step. Size changes reach update()
 * through one pending animation frame, while density and focus changes call it directly. The
 * constructor measures and applies but notifies no one, so a layer reads rect() for its first
 * placement.
 */
#include "stage.h"

#include <algorithm>

#include "css_number.h"

namespace lanternby::room {

Stage::Stage(Platform& platform, NodeId root, NodeId plate, PlateSize size)
    : m_platform(platform), m_root(root), m_plate(plate), m_size(size) {
  Dom& dom = platform.dom;
  dom.setAttribute(plate, "width", cssNumber(size.w));
  dom.setAttribute(plate, "height", cssNumber(size.h));
  m_standardDensity = platform.page.matchesMedia(kStandardDensityQuery);
  setCrispRing();
  m_current = measure();
  apply();
  m_observer = dom.watchSize(root, [this](DomEvent&) { scheduleRemeasure(); });
  m_densityWatch = platform.page.watchMedia(kStandardDensityQuery, [this](bool matches) {
    m_standardDensity = matches;
    setCrispRing();
    update();
  });
}

Stage::~Stage() { destroy(); }

void Stage::destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  m_observer.reset();
  m_densityWatch.reset();
  m_frame.reset();
  m_platform.dom.setStyle(m_root, "--room-crisp-ring", "");
  m_listeners.clear();
}

double Stage::devicePixelRatio() const { return usableDevicePixelRatio(m_platform.page.devicePixelRatio()); }

DiscBox Stage::snapDisc(double x, double y, double diameter) const {
  return room::snapDisc(x, y, diameter, devicePixelRatio(), m_standardDensity);
}

void Stage::setHorizontalFocus(std::optional<double> focus) {
  if (focus) focus = std::clamp(*focus, 0.0, 1.0);
  // Compared after clamping, so asking for 1.4 at a focus of 1 changes nothing.
  if (focus == m_horizontalFocus) return;
  m_horizontalFocus = focus;
  if (!m_destroyed) update();
}

StageRect Stage::measure() const {
  Size root = m_platform.dom.clientSize(m_root);
  return measureStage({root.width, root.height, m_size, m_horizontalFocus, devicePixelRatio(), m_standardDensity});
}

void Stage::apply() {
  Dom& dom = m_platform.dom;
  if (m_standardDensity) {
    // The density can change while running, and a transform left from the other mode would shift
    // the plate on top of left and top.
    dom.setStyle(m_plate, "transform", "");
    dom.setStyle(m_plate, "transform-origin", "");
    dom.setStyle(m_plate, "left", cssPx(m_current.x));
    dom.setStyle(m_plate, "top", cssPx(m_current.y));
    dom.setStyle(m_plate, "width", cssPx(m_current.w));
    dom.setStyle(m_plate, "height", cssPx(m_current.h));
    return;
  }
  for (const char* property : {"left", "top", "width", "height"}) dom.setStyle(m_plate, property, "");
  dom.setStyle(m_plate, "transform-origin", "0 0");
  dom.setStyle(
      m_plate, "transform",
      "translate(" + cssPx(m_current.x) + ", " + cssPx(m_current.y) + ") scale(" + cssNumber(m_current.scale) + ")");
}

void Stage::update() {
  m_current = measure();
  apply();
  StageRect rect = m_current;  // a listener may end the stage
  m_listeners.notify(rect);
}

void Stage::scheduleRemeasure() {
  if (m_frame.active()) return;
  m_frame = m_platform.scheduler.nextFrame([this](double) {
    // Released before update(), so that a size change caused by a listener can ask for a new
    // frame.
    m_frame.release();
    update();
  });
}

// Two device pixels in CSS units: 2 at a ratio of 1, and 1 at a ratio of 2.
void Stage::setCrispRing() { m_platform.dom.setStyle(m_root, "--room-crisp-ring", cssPx(2 / devicePixelRatio())); }

}  // namespace lanternby::room
