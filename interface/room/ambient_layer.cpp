/*
 * Builds the ambient nodes once, then runs two kinds of motion: CSS animations from generated
 * keyframes for sky, foliage and glows, and a canvas redrawn by a timer and frame loop for points
 * and motes. start() calls build(), layout() and applyVisibility() in that order, and the last
 * starts loop() unless the page is hidden or the time is fixed. Manifest positions are fractions
 * of the stage, so layout() runs again on each resize. With a fixed time in m_at, layout() draws
 * the canvas itself and no loop runs.
 */
#include "ambient_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "css_number.h"
#include "interface/core/vocabulary/asset_url.h"

namespace lanternby::room {
namespace {

// Plain decimal notation without an exponent, for use inside CSS: fixed(0.34, 3) gives 0.340.
std::string fixed(double value, int decimals) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Quotes and backslashes are escaped and line breaks dropped, because any of them could end or
// break the quoted CSS string.
std::string cssUrlOf(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (c != '\n' && c != '\r') escaped += c;
  }
  return "url(\"" + escaped + "\")";
}

// Derives each point's period and phase from its index, so the same list twinkles the same way on
// every run while neighbours stay out of step. Warm point 1, for example, gets 761/1000 of the
// range from 3.2 to 8.4, a period of about 7.16 s, and a phase of 0.503 of a full turn.
std::vector<AmbientPoint> makePoints(const std::vector<std::array<double, 2>>& list, bool warm) {
  std::vector<AmbientPoint> points;
  double size = warm ? 1.7 : 1.2, base = warm ? 0.34 : 0.26, amp = warm ? 0.26 : 0.2;
  double min = warm ? 3.2 : 4.6, max = warm ? 8.4 : 11.3;
  for (std::size_t c = 0; c < list.size(); ++c) {
    std::uint64_t n = c;
    double period = min + static_cast<double>((n * 2654435761ull) % 1000) / 1000 * (max - min);
    double phase = static_cast<double>((n * 40503ull) % 1000) / 1000 * 2 * std::numbers::pi;
    points.push_back({list[c][0], list[c][1], size, base, amp, period, phase, warm});
  }
  return points;
}

}  // namespace

// Names both the keyframes rule and the glow's animation, so the two must go through this
// function. Ids have to stay distinct after stripping: lamp-1 and lamp1 would both give
// flick-lamp1.
std::string flickerAnimationName(std::string_view lightId) {
  std::string name = "flick-";
  for (char c : lightId)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  return name;
}

std::string ambientKeyframes(const std::vector<AnimaLight>& lights, const LightProfile& profile) {
  std::string css = "@keyframes shimmer{from{opacity:0}to{opacity:" + cssNumber(kFoliageShimmerPeak) + "}}\n";
  // One cycle swings right, back to rest, left and back to rest, so the sky lines up with the
  // plate at 0%, 50% and 100%.
  css +=
      "@keyframes sky-drift{0%,50%,100%{transform:translateX(0)}25%{transform:translateX(var(--drift))}"
      "75%{transform:translateX(calc(-1 * var(--drift)))}}\n";
  for (const AnimaLight& light : lights) {
    bool flame = light.kind == LightKind::Flame;
    double base = flame ? profile.flameBase : profile.lampBase, amp = flame ? profile.flameAmp : profile.lampAmp;
    std::vector<double> track = flickerTrack(light, profile);
    css += "@keyframes " + flickerAnimationName(light.id) + "{";
    // Runs one step past the last sample; the modulo makes the 100% keyframe equal to the 0% one,
    // so the loop repeats without a jump.
    for (int i = 0; i <= kFlickerSamples; ++i) {
      double value = track[static_cast<std::size_t>(i % kFlickerSamples)];
      css += fixed(i * 100.0 / kFlickerSamples, 2) + "%{opacity:" + fixed(base + value * amp, 4) + "}";
    }
    css += "}\n";
  }
  return css;
}

// Half a sine wave: the full mote.alpha at rise 0.5, fading to nothing at 0 and 1. That hides the
// jump when drawPoints() sends a mote back to its lamp.
double moteAlpha(const AmbientMote& mote) { return std::sin(mote.rise * std::numbers::pi) * mote.alpha; }

AmbientLayer::AmbientLayer(Platform& platform, NodeId root, Stage& stage, std::optional<AnimaManifest> anima,
                           std::string platePath, std::optional<double> fixedTimeSeconds)
    : Region(platform),
      m_platform(platform),
      m_rootNode(root),
      m_stage(stage),
      m_anima(std::move(anima)),
      m_plate(std::move(platePath)),
      m_at(fixedTimeSeconds),
      m_profile(lightProfile(platform.page.location().queryParam("light").value_or(""))) {
  // Read once here, so a later change of the preference does not affect this instance.
  m_still = m_platform.page.matchesMedia("(prefers-reduced-motion: reduce)");
}

// Ends the timers and listeners first, since their callbacks capture this and touch the canvas and
// its context.
AmbientLayer::~AmbientLayer() {
  m_timer.reset();
  m_frame.reset();
  m_onResize.reset();
  m_diagnosticTimer.reset();
  m_listeners.clear();
  // A canvas of zero size lets the browser release its pixel memory at once instead of at garbage
  // collection.
  if (m_canvas) m_canvas.setAttr("width", "0").setAttr("height", "0");
  m_ctx.reset();
}

// layout() needs the nodes and the context that build() creates. The listener is added before the
// applyVisibility() call that sets the initial state.
void AmbientLayer::start() {
  if (m_started || !m_anima || m_still) return;
  m_started = true;
  build();
  layout(m_stage.rect());
  m_onResize = m_stage.onResize([this](const StageRect& rect) { layout(rect); });
  m_listeners += m_platform.dom.listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) { applyVisibility(); });
  applyVisibility();
  if (m_platform.page.location().hasQueryParam("diag"))
    m_diagnosticTimer = m_platform.scheduler.after(1500, [this] { showDiagnostics(); });
}

// Creates nodes in manifest order, one per strip, foliage box and light. layout() relies on that
// to pair m_foliage[i] and m_glows[i] with their manifest entries. Sizes and positions are left to
// layout().
void AmbientLayer::build() {
  const AnimaManifest& anima = *m_anima;
  m_style = el("style", {{"data-ambient", ""}});
  m_style.setText(ambientKeyframes(anima.lights, m_profile));
  std::vector<ui::Element> children;
  if (anima.sky) {
    for (const auto& strip : anima.sky->strips) {
      Strip s;
      s.inner = el("div", {{"class", "sky__inner"}});
      s.band = el("div", {{"class", "sky__band"}}, {s.inner});
      s.node = el("div", {{"class", "sky"}}, {s.band});
      s.x0 = strip[0];
      s.x1 = strip[1];
      s.inner.setStyle("background-image", cssUrlOf(anima.sky->source.value_or(m_plate)));
      // Doubled because a sky-drift cycle holds two swings, one to each side: a periodSec of 60
      // gives a 120 s animation.
      s.inner.setStyle("animation", "sky-drift " + cssNumber(2 * anima.sky->periodSec) + "s ease-in-out infinite");
      children.push_back(s.node);
      m_animated.push_back(s.inner);
      m_strips.push_back(s);
    }
  }
  for (std::size_t i = 0; i < anima.foliage.size(); ++i) {
    ui::Element node = el("div", {{"class", "foliage"}});
    // Lengths and negative delays differ by index so the patches do not shimmer together: the
    // first runs 17 s from its start, the second 23.4 s and already 5.3 s in.
    node.setStyle("animation", "shimmer " + cssNumber(17 + 6.4 * i) + "s ease-in-out " + cssNumber(-5.3 * i) +
                                   "s infinite alternate");
    m_foliage.push_back(node);
    m_animated.push_back(node);
    children.push_back(node);
  }
  for (const AnimaLight& light : anima.lights) {
    bool flame = light.kind == LightKind::Flame;
    // k lies in 0 to 0.9999 and depends only on the light's id. It stretches the track by 0.85 to
    // about 1.15 and also sets how far into the loop the glow begins. With k = 0.5 and a 10 s
    // track, the duration is 10.00 s and the delay -5.00 s.
    double k = static_cast<double>(lightHash(light.id) % 10000) / 10000;
    double duration = std::round((flame ? m_profile.flameTrackS : m_profile.lampTrackS) * (0.85 + 0.3 * k) * 100) / 100;
    std::string d = fixed(duration, 2);
    ui::Element glow = el("div", {{"class", flame ? "glow glow--flame" : "glow"}});
    glow.setStyle("animation", flickerAnimationName(light.id) + " " + d + "s linear " + fixed(-k * duration, 2) +
                                   "s infinite normal");
    m_glows.push_back(glow);
    m_animated.push_back(glow);
    children.push_back(glow);
  }
  // A fixed time freezes the drift and the flicker at that moment.
  if (m_at)
    for (ui::Element& node : m_animated) {
      // A negative delay puts a paused animation at that moment: 12.5 gives -12.5s. This must
      // follow the animation shorthand set above, which would reset both the delay and the play
      // state.
      node.setStyle("animation-delay", cssNumber(-*m_at) + "s");
      node.setStyle("animation-play-state", "paused");
    }
  m_canvas = el("canvas", {{"class", "points"}, {"aria-hidden", "true"}});
  children.push_back(m_canvas);
  ui::Element container = el("div", {{"class", "ambient"}, {"aria-hidden", "true"}});
  for (ui::Element& child : children) container.append(child);
  container.append(m_style);
  setRoot(container);
  mount(adopt(m_rootNode));
  m_ctx = m_platform.graphics.canvas2d(m_canvas.id());
  m_points = makePoints(anima.village, true);
  auto stars = makePoints(anima.stars, false);
  // Village lights and stars share one list from here on; the warm flag still picks their colour.
  m_points.insert(m_points.end(), stars.begin(), stars.end());
  for (std::size_t lamp = 0; lamp < anima.lights.size(); ++lamp)
    for (int i = 0; i < kMotesPerLight; ++i) {
      Random& r = m_platform.random;
      // The start height is random too, so a lamp's motes are spread along their rise from the
      // first draw instead of leaving together.
      m_motes.push_back({lamp, r.next01() * 2 * std::numbers::pi, r.next01(), r.next01(), 0.035 + r.next01() * 0.05,
                         0.9 + r.next01() * 1.5, 0.05 + r.next01() * 0.09});
    }
}

// Turns the manifest's stage fractions into pixels for the given rectangle. It only overwrites
// styles and canvas attributes, so it can run any number of times after build().
void AmbientLayer::layout(const StageRect& stage) {
  const AnimaManifest& anima = *m_anima;
  if (anima.sky) {
    const AnimaSky& sky = *anima.sky;
    for (Strip& s : m_strips) {
      double width = (s.x1 - s.x0) * stage.w, height = (sky.bottom - sky.top) * stage.h;
      s.node.setStyle("left", cssPx(stage.x + s.x0 * stage.w))
          .setStyle("top", cssPx(stage.y + sky.top * stage.h))
          .setStyle("width", cssPx(width))
          .setStyle("height", cssPx(height))
          .setStyle("--edge", cssPx(std::min(38.0, width / 3.2)));
      // The point where the fade begins, as a percentage of the band's height: top 0.1, bottom 0.5
      // and featherFrom 0.4 give 75.0%. Bottom must be greater than top.
      s.band.setStyle("--feather", fixed((sky.featherFrom - sky.top) / (sky.bottom - sky.top) * 100, 1) + "%");
      std::string size = cssPx(stage.w) + " " + cssPx(sky.sourceH * stage.h);
      // The negative offsets cancel the pane's own position, so each pane shows the part of the
      // sky image that belongs at that place on the stage.
      s.inner.setStyle("left", cssPx(-s.x0 * stage.w))
          .setStyle("top", cssPx(-sky.top * stage.h))
          .setStyle("width", cssPx(stage.w))
          .setStyle("height", cssPx(sky.sourceH * stage.h))
          .setStyle("background-size", size)
          .setStyle("--drift", cssPx(sky.driftPx * stage.scale));
    }
  }
  for (std::size_t i = 0; i < m_foliage.size(); ++i) {
    // The box holds left, top, right and bottom, so width and height are differences.
    const auto& box = anima.foliage[i];
    m_foliage[i]
        .setStyle("left", cssPx(stage.x + box[0] * stage.w))
        .setStyle("top", cssPx(stage.y + box[1] * stage.h))
        .setStyle("width", cssPx((box[2] - box[0]) * stage.w))
        .setStyle("height", cssPx((box[3] - box[1]) * stage.h));
  }
  for (std::size_t i = 0; i < m_glows.size(); ++i) {
    const AnimaLight& light = anima.lights[i];
    // The radius is a fraction of the stage width, used for height as well so the glow stays
    // round: r 0.07 on a 1000 px stage is 140 px across.
    double diameter = 2 * light.r * stage.w;
    m_glows[i]
        .setStyle("left", cssPx(stage.x + light.x * stage.w - diameter / 2))
        .setStyle("top", cssPx(stage.y + light.y * stage.h - diameter / 2))
        .setStyle("width", cssPx(diameter))
        .setStyle("height", cssPx(diameter));
  }
  Size size = m_platform.dom.clientSize(m_rootNode);
  // Capped at 1, so a dense screen does not enlarge the canvas: a ratio of 2 still draws one
  // canvas pixel per CSS pixel.
  m_ratio = std::min(1.0, usableDevicePixelRatio(m_platform.page.devicePixelRatio()));
  m_canvas.setAttr("width", std::to_string(std::lround(size.width * m_ratio)))
      .setAttr("height", std::to_string(std::lround(size.height * m_ratio)));
  // Setting a canvas's width or height clears its pixels and resets its state, so the transform
  // has to be applied again afterwards.
  if (m_ctx) m_ctx->setTransform(m_ratio, 0, 0, m_ratio, 0, 0);
  // With a fixed time no loop will repaint the canvas that the resize just cleared.
  if (m_at) drawPoints(*m_at);
}

// Stops the loop whatever the state was and restarts it only when visible, so repeated events
// cannot leave two loops running. With a fixed time the CSS animations keep the paused state from
// build().
void AmbientLayer::applyVisibility() {
  bool hidden = m_platform.dom.documentHidden();
  m_paused = hidden;
  if (!m_at)
    for (ui::Element& node : m_animated) node.setStyle("animation-play-state", hidden ? "paused" : "running");
  m_timer.reset();
  m_frame.reset();
  if (hidden || m_at) return;
  // Draws at once so the points do not wait for the first tick. The browser's monotonic clock and
  // frame times share a time base, so the twinkle carries on smoothly.
  drawPoints(m_platform.clock.monotonicMs() / 1000);
  loop();
}

// Waits about 111 ms, then for the next frame, draws and arms itself again. The wait keeps the
// rate at or below kPointFps, and the frame step lines drawing up with the browser's repaint.
void AmbientLayer::loop() {
  m_timer = m_platform.scheduler.after(1000 / kPointFps, [this] {
    m_frame = m_platform.scheduler.nextFrame([this](double frameMs) {
      drawPoints(frameMs / 1000);
      loop();
    });
  });
}

void AmbientLayer::drawPoints(double t) {
  if (!m_ctx) return;
  StageRect stage = m_stage.rect();
  Canvas2D& ctx = *m_ctx;
  ctx.clear();
  // Colours add to what is already on the canvas, so overlapping points and motes grow brighter.
  ctx.setCompositing("lighter");
  for (const AmbientPoint& p : m_points) {
    // Swings around base by amp: a warm point goes between 0.08 and 0.60, a star between 0.06 and
    // 0.46.
    double a = p.base + p.amp * std::sin(t / p.period + p.phase);
    if (a <= 0.01) continue;
    std::string colour = p.warm ? "rgba(255, 190, 110, " : "rgba(196, 222, 255, ";
    ctx.fillRect(stage.x + p.x * stage.w, stage.y + p.y * stage.h, p.size, p.size, colour + fixed(a, 3) + ")");
  }
  // A fixed time shows the motes where they start; they rise only while animating.
  for (AmbientMote& mote : m_motes) {
    const AnimaLight& light = m_anima->lights[mote.lamp];
    if (!m_at) {
      // The step is per draw, not per elapsed second. A mote with speed 0.05 gains 0.0008 each
      // time and needs about 1250 draws, over two minutes, for a full rise.
      mote.rise += mote.speed * 0.016;
      if (mote.rise > 1) {
        mote.rise = 0;
        mote.angle = m_platform.random.next01() * 2 * std::numbers::pi;
        mote.dist = m_platform.random.next01();
      }
    }
    // The mote's reach is 1.5 light radii: r 0.07 on a 1000 px stage gives 105 px. Vertical
    // scatter is flattened to 0.6 of that, and a full rise lifts the mote by 0.7 of it, 73.5 px.
    double n = light.r * 1.5 * stage.w;
    double x = stage.x + light.x * stage.w + std::cos(mote.angle) * mote.dist * n;
    double y = stage.y + light.y * stage.h + std::sin(mote.angle) * mote.dist * n * 0.6 - mote.rise * n * 0.7;
    double alpha = moteAlpha(mote);
    if (alpha > 0.005) ctx.fillRect(x, y, mote.size, mote.size, "rgba(255, 226, 178, " + fixed(alpha, 3) + ")");
  }
  ctx.setCompositing("source-over");
}

// Reads the computed play state of the first glow and sky strip, showing what the browser applies,
// not just what was set. Each is skipped when its list is empty, since front() needs an element.
void AmbientLayer::showDiagnostics() {
  std::string text = std::string("visible ") + (m_platform.dom.documentHidden() ? "no" : "yes") + " · focus " +
                     (m_platform.dom.documentHasFocus() ? "yes" : "no") + " · nodes " +
                     std::to_string(m_animated.size()) + " · strips " + std::to_string(m_strips.size());
  if (!m_glows.empty()) text += " · glow " + m_platform.dom.computedStyle(m_glows.front().id(), "animation-play-state");
  if (!m_strips.empty())
    text += " · sky " + m_platform.dom.computedStyle(m_strips.front().inner.id(), "animation-play-state");
  m_diagnostic = el("div", {{"class", "ambient__diagnostic"}}, {text});
  root().append(m_diagnostic);
}

}  // namespace lanternby::room
