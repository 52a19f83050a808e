/*
 * Plays the camera move from a porthole's picture to the full room. crossingPicture is pure
 * arithmetic: from the start state, the resting frame and a progress it works out one picture.
 * Crossing takes over the source, records its state once, and on each tick measures progress by
 * the clock, draws through the source's own renderer and fits the canvas clip, the rim and the
 * finish layer to that picture. The source is held by reference and must outlive the ticks.
 */
#include "crossing.h"

#include <algorithm>
#include <cmath>

#include "css_number.h"

namespace lanternby::room {
namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double ease(double v) { return std::pow(clamp01(v), 1.6); }
// A smoothstep over the last fifth of the move: 0 up to p = 0.8, 0.5 at 0.9 and 1 at the end.
double late(double p) {
  double s = clamp01((p - 0.8) / 0.2);
  return s * s * (3 - 2 * s);
}

}  // namespace

CrossingPicture crossingPicture(const SceneTuning& t, const CrossingStart& start, const RestingFrame& rest,
                                double windowWidth, double windowHeight, double p) {
  p = clamp01(p);
  CrossingPicture picture;
  // The aperture's reciprocal radius moves linearly from 1/ρ to 1/V, so it seems to open evenly.
  double v = std::hypot(windowWidth, windowHeight) / 2;
  double b = clamp01(p * t.moveMs / std::max(1.0, t.openMs));
  double rho = std::max(1.0, start.radius);
  // With rho 150 and v 734, b = 0.5 gives 150 / (1 − 0.796 · 0.5), about 249, where a linear
  // radius would be at 442. The min caps a start radius larger than v.
  picture.apertureRadius = std::min(v, rho / (1 - (1 - rho / v) * b));
  picture.apertureCentre = {start.centre.x + (rest.anchor.x - start.centre.x) * b,
                            start.centre.y + (rest.anchor.y - start.centre.y) * b};

  double u0 = start.dived;
  double remainder = std::max(1.0, t.diveRemainderMs * (1 - u0));
  // The dive resumes from the approach already made, and only the unfinished share of
  // diveRemainderMs is spent. From u0 = 0.4, w runs from 0.4 to 1 in 60% of that time.
  double w = u0 + (1 - u0) * clamp01(p * t.moveMs / remainder);
  double z0 = start.frame.zoom;
  // A finished approach would divide 0 by 0 here, so it takes zoom 1 directly.
  double zoom = u0 >= 1 ? 1 : z0 + (1 - z0) * ((w - u0) / (1 - u0));
  double finish = late(p);
  double dip = std::exp(-std::pow((p - t.dipAt) / t.dipWidth, 2));

  DollyFrame& frame = picture.frame;
  frame.anchor = picture.apertureCentre;
  frame.span = rest.span;
  frame.zoom = zoom;
  frame.pull = (t.restPull + (t.pull - t.restPull) * w) * (1 - p);
  frame.brightness = t.brightStart + (1 - t.brightStart) * ease(p / 0.62) - t.dipDepth * dip;
  frame.saturation = t.saturationStart + (1 - t.saturationStart) * clamp01(p / 0.5);
  frame.shift = start.frame.shift;
  frame.lens = DollyLens{start.centre.x, start.centre.y, rho, t.lensK * (1 - w)};
  frame.lights = start.frame.lights;
  // The lamps fade by the same amount as the finish layer appears.
  for (LitLamp& lamp : frame.lights) lamp.amp *= 1 - finish;
  picture.rimOpacity = 1 - clamp01(b / t.rimCarry);
  picture.finishOpacity = finish;
  return picture;
}

Crossing::Crossing(Platform& platform, NodeId container, CrossingSource& source, SceneTuning tuning,
                   std::optional<double> fixedProgress, std::function<void()> done)
    : Region(platform),
      m_platform(platform),
      m_source(source),
      m_tuning(tuning),
      m_fixed(fixedProgress),
      m_done(std::move(done)) {
  // The source stops its own drawing before its state is read for the start of the move.
  m_source.yieldToCrossing();
  m_start = {m_source.currentFrame(), m_source.centre(), m_source.radius(), m_source.dived()};
  m_startMs = m_platform.clock.monotonicMs();
  m_finish = el("div", {{"class", "crossing__finish"}},
                {el("div", {{"class", "crossing__vignette"}}), el("div", {{"class", "crossing__top-scrim"}})});
  m_rim = el("div", {{"class", "crossing__rim"}});
  setRoot(el("div", {{"class", "crossing"}, {"aria-hidden", "true"}}, {m_finish, m_rim}));
  mount(adopt(container));
  tick(m_startMs);
}

Crossing::~Crossing() {
  // Drops the frame registration first, so that no tick is left waiting when done runs.
  m_frame.reset();
  complete();
}

void Crossing::tick(double) {
  double now = m_platform.clock.monotonicMs();
  Size window = m_platform.page.windowSize();
  DollyRenderer& dolly = m_source.dolly();
  RestingFrame rest = dolly.restingFrame(window.width, window.height);
  double p = m_fixed ? *m_fixed : std::clamp((now - m_startMs) / std::max(1.0, m_tuning.moveMs), 0.0, 1.0);
  // The lamps keep their own clock, then give way to the room's glows.
  m_start.frame.lights = m_source.lightsAt((now - m_source.since()) / 1000);
  CrossingPicture picture = crossingPicture(m_tuning, m_start, rest, window.width, window.height, p);
  dolly.resize(std::min(2.0, m_platform.page.devicePixelRatio()));
  dolly.render(picture.frame);
  m_platform.dom.setStyle(m_source.canvas(), "clip-path",
                          "circle(" + cssPx(picture.apertureRadius) + " at " + cssPx(picture.apertureCentre.x) + " " +
                              cssPx(picture.apertureCentre.y) + ")");
  m_rim.setStyle("left", cssPx(picture.apertureCentre.x))
      .setStyle("top", cssPx(picture.apertureCentre.y))
      .setStyle("width", cssPx(2 * picture.apertureRadius))
      .setStyle("height", cssPx(2 * picture.apertureRadius))
      .setStyle("opacity", cssNumber(picture.rimOpacity));
  m_finish.setStyle("opacity", cssNumber(picture.finishOpacity));
  if (m_fixed) return;
  // Returns at once, so no further frame is requested and no member is used after done has run.
  if (p >= 1) return complete();
  m_frame = m_platform.scheduler.nextFrame([this](double frameMs) { tick(frameMs); });
}

void Crossing::complete() {
  // m_done is emptied before the call, so a later complete(), even one from a destructor run
  // inside done, finds nothing to call.
  if (auto done = std::exchange(m_done, nullptr)) done();
}

}  // namespace lanternby::room
