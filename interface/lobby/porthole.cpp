/*
 * Draws a room inside a lobby disc, on a window-sized canvas clipped to that disc, and paces its
 * own redraws. createPorthole waits for pictures and lamps, then builds a Porthole, which stays
 * concealed until reveal. Pointer moves and approach only set targets; tick moves the view towards
 * them and draws, and schedule chooses when the next tick comes. Once yielded to the crossing, the
 * view never draws by itself again, but its canvas stays visible.
 */
#include "porthole.h"

#include <algorithm>
#include <cmath>

#include "interface/room/css_number.h"

namespace lanternby {

using room::cssNumber;
using room::cssPx;

// Blends from rest at u = 0 to the full approach at u = 1, where the zoom is 1, the pull is
// t.pull, the lens is flat and the anchor is the disc's centre.
room::DollyFrame portholeFrame(const room::SceneTuning& t, const room::RestingFrame& rest, room::Vanish vanish,
                               room::Point centre, double radius, double u, room::Point shift) {
  // A zoom below 1 that holds the whole room inside the disc.
  double restZoom =
      2 * radius / std::max(1.0, rest.span.y) * (1 + t.lensK) * room::kPortalImageScaleValue / (1 + t.restPull);
  // With a restZoom of 0.4, u = 0.5 gives 0.4 + 0.6 * 0.5 = 0.7.
  double zoom = restZoom + (1 - restZoom) * u;
  double pull = t.restPull + (t.pull - t.restPull) * u;
  // At rest the plate's middle, not its vanishing point, sits at the disc's centre.
  double offset = (0.5 - vanish.y) * (1 - u) * rest.span.y * zoom * (1 + pull);
  room::DollyFrame frame;
  // With vanish.y 0.4, a span of 1000 and a combined scale of 0.5 at rest, the offset is 0.1 *
  // 1000 * 0.5 = 50, so the anchor lies 50 above the centre.
  frame.anchor = {centre.x, centre.y - offset};
  frame.span = rest.span;
  frame.zoom = zoom;
  frame.pull = pull;
  frame.brightness = t.brightStart;
  frame.saturation = t.saturationStart;
  frame.shift = shift;
  frame.lens = room::DollyLens{centre.x, centre.y, radius, t.lensK * (1 - u)};
  frame.scissor = Rect{centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
  return frame;
}

room::Point cursorShiftTarget(const room::SceneTuning& t, room::Point centre, double radius, double x, double y) {
  // The floor of 1 avoids a division by zero when the disc has no size.
  double reach = 3 * std::max(1.0, radius);
  double dx = (x - centre.x) / reach, dy = (y - centre.y) / reach;
  // The shift opposes the cursor and fades with distance. For radius 100 the reach is 300; a
  // cursor 150 to the right gives dx = 0.5 and a = 0.5, a quarter of t.cursorShift to the left,
  // which is the peak.
  double a = 1 - std::min(1.0, std::hypot(dx, dy));
  return {-dx * t.cursorShift * a, -dy * t.cursorShift * a};
}

Porthole::Porthole(Platform& platform, NodeId container, NodeId disc, room::RoomManifest room,
                   std::shared_ptr<PortholeImages> images, std::optional<room::AnimaManifest> anima,
                   room::SceneTuning tuning)
    : Region(platform),
      m_platform(platform),
      m_room(std::move(room)),
      m_tuning(tuning),
      m_images(std::move(images)),
      m_disc(disc) {
  // The porthole's lamps always flicker theatrically, whatever the room's profile.
  if (anima) m_tracks = room::LampTracks(anima->lights, room::kTheatricalLight);
  // The zero point of the lamps' time; currentFrame and the crossing count from it.
  m_since = m_platform.clock.monotonicMs();
  m_canvas = el("canvas", {{"class", "porthole__canvas"}, {"aria-hidden", "true"}});
  m_glass = el("div", {{"class", "porthole__glass porthole__glass--hidden"}, {"aria-hidden", "true"}},
               {el("div", {{"class", "portal__shade"}}), el("div", {{"class", "portal__glint"}}),
                el("div", {{"class", "portal__rim"}})});
  setRoot(el("div", {{"class", "porthole"}}, {m_canvas, m_glass}));
  mount(adopt(container));
  Size window = m_platform.page.windowSize();
  m_canvas.setStyle("width", cssPx(window.width)).setStyle("height", cssPx(window.height));
  auto made = room::DollyRenderer::create(m_platform, m_canvas.id(), m_images->images(), m_room.plateSize,
                                          m_room.vanish.value_or(room::Vanish{}));
  // m_dolly stays null here. Drawing and revealing check for that, but dolly() and currentFrame()
  // dereference it, so they need a successful ok().
  if (!made) {
    m_error = made.error();
    return;
  }
  m_dolly = std::move(made.value());
  m_dolly->onContextChange([this](bool lost) { onContext(lost); });
  measure();
}

Porthole::~Porthole() {
  // These callbacks use the renderer, so they are dropped before it is destroyed.
  m_loop.reset();
  m_revealFrame.reset();
  m_windowListeners.clear();
  if (m_dolly) m_dolly->destroy();
  // A canvas whose context is gone still holds its backing store until it is resized.
  m_canvas.setAttr("width", "0").setAttr("height", "0");
}

// Compares only what the pictures and the renderer were built from; manifests that differ
// elsewhere still count as the same.
bool Porthole::shows(const room::RoomManifest& other) const {
  return other.id == m_room.id && other.plate == m_room.plate && other.depth == m_room.depth &&
         other.vanish == m_room.vanish;
}

void Porthole::measure() {
  Rect disc = m_platform.dom.boundingRect(m_disc);
  m_centre = {disc.left + disc.width / 2, disc.top + disc.height / 2};
  // Taken from the width alone, so the disc is assumed to be round.
  m_radius = disc.width / 2;
}

// Uses the centre and radius of the last measure(), which draw() refreshes just before calling
// this.
room::DollyFrame Porthole::currentFrame() {
  Size window = m_platform.page.windowSize();
  room::DollyFrame frame = portholeFrame(m_tuning, m_dolly->restingFrame(window.width, window.height),
                                         m_room.vanish.value_or(room::Vanish{}), m_centre, m_radius, m_u, m_shift);
  frame.lights = m_tracks.at((m_platform.clock.monotonicMs() - m_since) / 1000);
  return frame;
}

void Porthole::draw() {
  if (!m_dolly || m_yielded) return;
  measure();
  Size window = m_platform.page.windowSize();
  m_canvas.setStyle("width", cssPx(window.width)).setStyle("height", cssPx(window.height));
  m_canvas.setStyle("clip-path",
                    "circle(" + cssPx(m_radius) + " at " + cssPx(m_centre.x) + " " + cssPx(m_centre.y) + ")");
  m_glass.setStyle("left", cssPx(m_centre.x - m_radius))
      .setStyle("top", cssPx(m_centre.y - m_radius))
      .setStyle("width", cssPx(2 * m_radius))
      .setStyle("height", cssPx(2 * m_radius));
  // Caps the drawing cost: a display with ratio 3 is drawn at 2.
  m_dolly->resize(std::min(2.0, m_platform.page.devicePixelRatio()));
  m_dolly->render(currentFrame());
}

bool Porthole::animating() const {
  // Easing covers a share of the remaining way and so only nears its target; this tolerance
  // decides when it counts as arrived.
  return m_approaching || std::abs(m_shift.x - m_shiftTarget.x) > 0.00001 ||
         std::abs(m_shift.y - m_shiftTarget.y) > 0.00001;
}

void Porthole::tick() {
  if (m_approaching) {
    double e =
        std::clamp((m_platform.clock.monotonicMs() - m_approachStart) / std::max(1.0, m_tuning.hoverMs), 0.0, 1.0);
    // Smoothstep, slow at both ends: from 0 to 1, e = 0.25 gives 0.0625 * 2.5, about 0.156.
    m_u = m_from + (m_to - m_from) * e * e * (3 - 2 * e);
    if (e >= 1) m_approaching = false;
  }
  // Each tick closes 12% of the gap: a gap of 1 becomes 0.88, then about 0.774.
  m_shift.x += (m_shiftTarget.x - m_shift.x) * kPortholeShiftEase;
  m_shift.y += (m_shiftTarget.y - m_shift.y) * kPortholeShiftEase;
  draw();
  schedule();
}

// While something moves, every frame; otherwise 12 a second keep the lamps alive (with reduced
// motion the lamps hold still, and the picture redraws only when asked to move).
void Porthole::schedule() {
  // Keeps at most one tick pending, whoever calls.
  m_loop.reset();
  if (m_concealed || m_yielded || !m_dolly || m_dolly->lost()) return;
  if (animating()) {
    m_loop = m_platform.scheduler.nextFrame([this](double) { tick(); });
  } else if (!m_platform.page.matchesMedia("(prefers-reduced-motion: reduce)")) {
    m_loop = m_platform.scheduler.after(1000 / kPortholeIdleFps, [this] { tick(); });
  }
}

void Porthole::approach(bool near) {
  double target = near ? 1 : 0;
  // Repeating the current target must not restart the clock of an approach under way.
  if (target == m_to && (m_approaching || m_u == target)) return;
  // Reverses from wherever the approach had reached, so a quick in-and-out never jumps.
  m_from = m_u;
  m_to = target;
  m_approachStart = m_platform.clock.monotonicMs();
  m_approaching = true;
  // While concealed only the state changes; reveal schedules the ticks later.
  if (!m_concealed) schedule();
}

void Porthole::onPointer(DomEvent& event) {
  bool was = animating();
  m_shiftTarget = cursorShiftTarget(m_tuning, m_centre, m_radius, event.clientX, event.clientY);
  // Only the step from still to moving needs this: it replaces the slow idle wait with the next
  // frame.
  if (!was && animating() && !m_concealed) schedule();
}

void Porthole::conceal() {
  m_concealed = true;
  m_loop.reset();
  m_revealFrame.reset();
  m_windowListeners.clear();
  m_canvas.removeClass("porthole__canvas--visible");
  m_glass.addClass("porthole__glass--hidden");
}

void Porthole::retarget(NodeId disc) {
  // Hides the view before the disc changes and leaves it hidden; the caller has to reveal it
  // again.
  conceal();
  m_disc = disc;
  m_u = m_from = m_to = 0;
  m_approaching = false;
  m_shift = m_shiftTarget = {};
}

void Porthole::reveal() {
  // Acting only on a concealed view keeps a second call from adding the listeners twice.
  if (m_yielded || !m_dolly || !m_concealed) return;
  m_concealed = false;
  m_windowListeners +=
      m_platform.dom.listen(kWindowTarget, "pointermove", [this](DomEvent& e) { onPointer(e); }, {.passive = true});
  m_windowListeners += m_platform.dom.listen(kWindowTarget, "resize", [this](DomEvent&) { draw(); });
  draw();
  // The canvas is shown one frame after the first draw, so it does not appear before it has a
  // picture.
  m_revealFrame = m_platform.scheduler.nextFrame([this](double) {
    if (!m_dolly->lost()) {
      m_canvas.addClass("porthole__canvas--visible");
      m_glass.removeClass("porthole__glass--hidden");
    }
    schedule();
  });
}

void Porthole::yieldToCrossing() {
  // Unlike conceal, this leaves the canvas visible for the crossing and removes only the glass.
  // The flag is never cleared.
  m_yielded = true;
  m_loop.reset();
  m_revealFrame.reset();
  m_windowListeners.clear();
  m_glass.addClass("porthole__glass--hidden");
  m_canvas.addClass("porthole__canvas--visible");
}

// A lost context shows the still portal picture beneath; a restored one draws again.
void Porthole::onContext(bool lost) {
  if (lost) {
    m_loop.reset();
    m_canvas.removeClass("porthole__canvas--visible");
    return;
  }
  // A concealed view stays hidden after a restore; reveal draws it anew.
  if (m_concealed || m_yielded) return;
  draw();
  m_canvas.addClass("porthole__canvas--visible");
  schedule();
}

// Both loads run side by side and each calls settle, which goes on once both have answered. The
// returned Registration keeps Pending alive, while the callbacks hold weak references and do
// nothing once it is gone.
Registration createPorthole(Platform& platform, PortholeAssets& assets, NodeId disc, const room::RoomManifest& room,
                            room::SceneTuning tuning, std::function<void(std::unique_ptr<Porthole>)> done) {
  // Here done runs before the caller has received the Registration.
  if (!room.plate || !room.depth || !room.vanish) {
    done(nullptr);
    return {};
  }
  struct Pending {
    std::optional<std::shared_ptr<PortholeImages>> images;
    // The outer optional tells whether the answer has come, the inner one whether it held a
    // manifest.
    std::optional<std::optional<room::AnimaManifest>> anima;
    bool failed = false;
    std::function<void(std::unique_ptr<Porthole>)> done;
    Registration imageLoad;
    std::shared_ptr<AbortController> abort = std::make_shared<AbortController>();
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  std::weak_ptr<Pending> weak = pending;
  auto settle = [&platform, disc, room, tuning, weak] {
    auto p = weak.lock();
    if (!p || !p->done || !p->anima || (!p->images && !p->failed)) return;
    // Emptied first so that done runs at most once, and held locally so it survives if the
    // callback drops the Registration.
    auto finish = std::exchange(p->done, nullptr);
    if (p->failed) {
      platform.page.log("[porthole] assets failed: porthole-assets-failed");
      return finish(nullptr);
    }
    NodeId container = platform.dom.closest(disc, ".lobby");
    if (!container) container = platform.dom.body();
    auto view = std::make_unique<Porthole>(platform, container, disc, room, *p->images, *p->anima, tuning);
    if (auto ok = view->ok(); !ok) {
      platform.page.log("[porthole] renderer unavailable: " + ok.error().code);
      return finish(nullptr);
    }
    finish(std::move(view));
  };
  pending->imageLoad =
      assets.load(room.id, *room.plate, *room.depth, [weak, settle](Result<std::shared_ptr<PortholeImages>> images) {
        auto p = weak.lock();
        if (!p) return;
        if (images) {
          p->images = images.value();
        } else {
          p->failed = true;
        }
        settle();
      });
  room::loadAnimaManifest(platform, room.id, pending->abort->signal(),
                          [weak, settle](std::optional<room::AnimaManifest> anima) {
                            if (auto p = weak.lock()) {
                              p->anima = std::move(anima);
                              settle();
                            }
                          });
  return Registration([pending] {
    // Cleared before the cancelling steps, so nothing they set off can still report a view.
    pending->done = nullptr;
    pending->imageLoad.reset();
    pending->abort->abort();
  });
}

}  // namespace lanternby
