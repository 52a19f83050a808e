/*
 * Draws a flat plate as if it had depth: for each pixel the fragment stage walks a ray through the
 * depth map, then samples the plate where the ray meets the surface and adds lamplight. create
 * obtains the WebGL context, subscribes to its loss and return, and builds the program, buffer and
 * two textures; resize then sets the backing size that render uses for its viewport and scissor.
 * The GL handles are shared state: they are zero whenever no usable context stands behind them,
 * and render checks for that. A restored context is rebuilt here, but the owner has to resize and
 * render again.
 */
#include "dolly_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lanternby::room {
namespace {

// Maps clip space to 0…1 with y counted from the top, so aPosition.y = 1 gives vScreen.y = 0.
// Multiplied by uCanvas this yields logical px from the top left, the same space as the anchor and
// the lens centre.
constexpr const char* kVertex = R"(
attribute vec2 aPosition;
varying vec2 vScreen;
void main() {
  vScreen = vec2(aPosition.x * 0.5 + 0.5, 0.5 - aPosition.y * 0.5);
  gl_Position = vec4(aPosition, 0.0, 1.0);
})";

// Offsets from the vanishing point are in plate units; a sample at q·(1 + pull·hit) with hit in
// 0…1 always lies between q/(1 + pull) and q, so the march never leaves the resting frame.
constexpr const char* kFragment = R"(
precision highp float;
varying vec2 vScreen;
uniform sampler2D uPlate;
uniform sampler2D uDepth;
uniform vec2 uCanvas;
uniform vec2 uAnchor;
uniform vec2 uSpan;
uniform vec2 uVanish;
uniform vec2 uShift;
uniform vec2 uLensCentre;
uniform float uPull;
uniform float uZoom;
uniform float uBright;
uniform float uSaturate;
uniform float uLensRadius;
uniform float uLensK;
uniform float uPlateAspect;
uniform int uLightCount;
uniform vec3 uLight[10];
uniform float uLightAmp[10];

float depthAt(vec2 p) { return texture2D(uDepth, p).r; }

vec3 lamplight(vec2 p) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 10; i++) {
    if (i >= uLightCount) break;
    vec2 d = p - uLight[i].xy;
    d.y *= uPlateAspect;
    float t = length(d) / max(uLight[i].z, 0.0001);
    float g = 0.62 * exp(-3.0 * t * t) + 0.38 * exp(-4.2 * t);
    sum += vec3(1.0, 0.792, 0.518) * g * uLightAmp[i];
  }
  return sum;
}

void main() {
  vec2 screen = vScreen * uCanvas;
  vec2 q = (screen - uAnchor) / (uSpan * uZoom * (1.0 + uPull));
  if (uLensK > 0.0) {
    float rn = length(screen - uLensCentre) / max(uLensRadius, 1.0);
    q *= 1.0 + uLensK * rn * rn;
  }
  vec2 src;
  if (uPull < 0.002) {
    src = uVanish + q + uShift;
  } else {
    float prevT = 1.0;
    float prevF = depthAt(uVanish + q * (1.0 + uPull)) - 1.0;
    float hit = 0.0;
    for (int i = 1; i <= 32; i++) {
      float t = 1.0 - float(i) / 32.0;
      float f = depthAt(uVanish + q * (1.0 + uPull * t)) - t;
      if (f >= 0.0) {
        float span = prevF - f;
        hit = abs(span) < 1e-6 ? t : prevT + (t - prevT) * prevF / span;
        break;
      }
      prevT = t;
      prevF = f;
    }
    src = uVanish + q * (1.0 + uPull * hit) + uShift * hit;
  }
  vec3 c = texture2D(uPlate, src).rgb + lamplight(src);
  float grey = dot(c, vec3(0.2126, 0.7152, 0.0722));
  gl_FragColor = vec4((grey + (c - grey) * uSaturate) * uBright, 1.0);
})";

// One triangle over the whole viewport.
constexpr float kTriangle[] = {-1, -1, 3, -1, -1, 3};

// Turns a port code into the text callers see: "vertex-shader-failed: <log>" becomes "shader:
// <log>". A code without a log, or with an empty one, ends in "unknown".
std::string stageError(const std::string& code) {
  // The port names the failing stage ("vertex-shader-failed: <log>", "program-link-failed: <log>").
  bool link = code.starts_with("program-link-failed");
  auto colon = code.find(": ");
  // The + 2 steps over the colon and the space.
  std::string log = colon == std::string::npos ? "" : code.substr(colon + 2);
  if (log.empty()) log = "unknown";
  return (link ? "link: " : "shader: ") + log;
}

}  // namespace

Result<std::unique_ptr<DollyRenderer>> DollyRenderer::create(Platform& platform, NodeId canvas, DollyImages images,
                                                             PlateSize plateSize, Vanish vanish) {
  // The fragment stage writes alpha 1 everywhere, so the canvas needs no alpha channel.
  std::unique_ptr<GlContext> gl =
      platform.graphics.webgl(canvas, {.alpha = false, .premultipliedAlpha = false, .antialias = false});
  if (!gl) return makeError("WebGL unavailable");
  std::unique_ptr<DollyRenderer> renderer(
      new DollyRenderer(platform, canvas, images, plateSize, vanish, std::move(gl)));
  // On failure the half-built renderer is destroyed on return, which frees its objects and lets
  // the context go.
  LANTERNBY_TRY(renderer->build());
  return renderer;
}

// The listeners capture this, which stays valid because create puts the object on the heap and
// copying is deleted. They are subscribed before build runs.
DollyRenderer::DollyRenderer(Platform& platform, NodeId canvas, DollyImages images, PlateSize plateSize, Vanish vanish,
                             std::unique_ptr<GlContext> gl)
    : m_platform(platform),
      m_canvas(canvas),
      m_images(images),
      m_plateSize(plateSize),
      m_vanish(vanish),
      m_gl(std::move(gl)) {
  m_onLost = m_gl->onLost([this] {
    m_lost = true;
    // These handles belonged to the lost context. Zeroing them keeps release from deleting them in
    // a later one.
    m_program = m_buffer = m_plate = m_depth = 0;
    if (m_contextListener) m_contextListener(true);
  });
  // Every object went with the old context: build again, then let the owner draw.
  m_onRestored = m_gl->onRestored([this] {
    if (m_destroyed) return;
    // Forgetting the size makes the next resize write the canvas attributes again. Until that call
    // the viewport is 0 × 0, so the owner must resize before it renders.
    m_backingWidth = m_backingHeight = 0;
    // A failed rebuild leaves m_lost set, so render goes on drawing nothing and the listener is
    // not told of a return.
    if (!build()) return;
    m_lost = false;
    if (m_contextListener) m_contextListener(false);
  });
}

DollyRenderer::~DollyRenderer() { destroy(); }

// Used for the first build and again after a restore. It overwrites the handles without freeing
// them, so they must be zero on entry.
Result<void> DollyRenderer::build() {
  auto program = m_gl->createProgram(kVertex, kFragment);
  if (!program) return makeError(stageError(program.error().code));
  m_program = program.value();
  m_buffer = m_gl->createBuffer(kTriangle);
  // With flipY off, texture coordinate (0, 0) is the image's top left, matching the downward y of
  // the shader. Clamping repeats the edge pixels when a shift carries a sample outside the plate.
  GlTextureOptions options{.wrap = GlWrap::ClampToEdge, .filter = GlFilter::Linear, .flipY = false};
  m_plate = m_gl->createTexture(options);
  m_depth = m_gl->createTexture(options);
  if (!m_plate || !m_depth || !m_gl->uploadElement(m_plate, m_images.plate) ||
      !m_gl->uploadElement(m_depth, m_images.depth)) {
    // Also frees the program and the buffer, so a failed build leaves no handle set.
    release();
    return makeError("texture alloc");
  }
  return {};
}

void DollyRenderer::release() {
  for (GlObject object : {m_program, m_buffer, m_plate, m_depth})
    if (object) m_gl->deleteObject(object);
  // Zeroed handles make a second call harmless and stop render at its first check.
  m_program = m_buffer = m_plate = m_depth = 0;
}

// A client width of 300.4 at ratio 2 gives 601 backing pixels.
void DollyRenderer::resize(double pixelRatio) {
  Size client = m_platform.dom.clientSize(m_canvas);
  int width = static_cast<int>(std::lround(client.width * pixelRatio));
  int height = static_cast<int>(std::lround(client.height * pixelRatio));
  // Writing a canvas's width or height clears it even when the value is the same, so an unchanged
  // size has to leave early to keep the picture.
  if (width == m_backingWidth && height == m_backingHeight) return;
  m_backingWidth = width;
  m_backingHeight = height;
  m_platform.dom.setAttribute(m_canvas, "width", std::to_string(width));
  m_platform.dom.setAttribute(m_canvas, "height", std::to_string(height));
}

// Places the vanishing point inside the covering rectangle: with x = -20, width 1280 and a
// vanishing point at 0.5 the anchor is at 620. The span is the plate's full drawn size, including
// what falls outside the window.
RestingFrame DollyRenderer::restingFrame(double windowWidth, double windowHeight) const {
  StageRect r = coverRect(windowWidth, windowHeight, m_plateSize);
  return {{r.x + m_vanish.x * r.w, r.y + m_vanish.y * r.h}, {r.w, r.h}};
}

void DollyRenderer::render(const DollyFrame& frame) {
  if (m_destroyed || m_lost || !m_program) return;
  Size logical = m_platform.dom.clientSize(m_canvas);
  GlContext& gl = *m_gl;
  gl.setViewport(0, 0, m_backingWidth, m_backingHeight);
  if (frame.scissor && logical.width > 0) {
    // Taken from the real backing width rather than the requested ratio, so it includes the
    // rounding done in resize.
    double k = m_backingWidth / logical.width;
    const Rect& s = *frame.scissor;
    // GL counts y from the bottom: with 800 backing rows and k = 2, a rectangle at top 50 with
    // height 100 starts at 800 - 300 = 500.
    gl.setScissor(std::array<int, 4>{static_cast<int>(std::floor(s.left * k)),
                                     static_cast<int>(std::floor(m_backingHeight - (s.top + s.height) * k)),
                                     static_cast<int>(std::ceil(s.width * k)),
                                     static_cast<int>(std::ceil(s.height * k))});
    gl.clear(0, 0, 0, 1);
  } else {
    // Removes a scissor left by an earlier frame. No clear is needed, since the triangle
    // overwrites the whole viewport.
    gl.setScissor(std::nullopt);
  }
  gl.setBlend(GlBlend::None);
  gl.useProgram(m_program);
  gl.setAttribute(m_program, "aPosition", m_buffer, 2);
  gl.bindTexture(0, m_plate);
  // The march lowers t from 1 to 0 in 32 steps and stops where depth reaches t, then interpolates
  // between the last two samples. With prevT 0.5, prevF -0.02, t 0.46875 and f 0.01 the hit is 0.5
  // - 0.03125 · 2/3, about 0.479.
  gl.bindTexture(1, m_depth);
  gl.setUniformInt(m_program, "uPlate", 0);
  gl.setUniformInt(m_program, "uDepth", 1);
  auto f = [](double v) { return static_cast<float>(v); };
  // Pull is held at 0 or above and zoom at 0.001 or above below, because the shader divides by
  // span · zoom · (1 + pull).
  auto set = [&](const char* name, std::initializer_list<float> values) {
    gl.setUniform(m_program, name, std::span<const float>(values.begin(), values.size()));
  };
  set("uPlateAspect", {f(m_plateSize.w > 0 ? m_plateSize.h / m_plateSize.w : 1)});
  set("uCanvas", {f(logical.width), f(logical.height)});
  set("uAnchor", {f(frame.anchor.x), f(frame.anchor.y)});
  set("uSpan", {f(frame.span.x), f(frame.span.y)});
  set("uVanish", {f(m_vanish.x), f(m_vanish.y)});
  set("uPull", {f(std::max(0.0, frame.pull))});
  set("uZoom", {f(std::max(0.001, frame.zoom))});
  set("uBright", {f(frame.brightness)});
  set("uSaturate", {f(frame.saturation)});
  set("uShift", {f(frame.shift.x), f(frame.shift.y)});
  // A k of 0 makes the shader skip the lens correction, so a frame without a lens still sets each
  // uniform and inherits nothing from the previous frame.
  DollyLens lens = frame.lens.value_or(DollyLens{0, 0, 1, 0});
  set("uLensCentre", {f(lens.x), f(lens.y)});
  set("uLensRadius", {f(lens.radius)});
  set("uLensK", {f(lens.k)});
  // The shader's arrays and its loop are sized 10 to match kDollyMaxLights, and the numbers must
  // change together. Lamps past the limit are dropped from the end of the list.
  int count = std::min(static_cast<int>(frame.lights.size()), kDollyMaxLights);
  gl.setUniformInt(m_program, "uLightCount", count);
  for (int i = 0; i < count; ++i) {
    const LitLamp& lamp = frame.lights[static_cast<std::size_t>(i)];
    std::string index = std::to_string(i);
    set(("uLight[" + index + "]").c_str(), {f(lamp.x), f(lamp.y), f(lamp.r)});
    set(("uLightAmp[" + index + "]").c_str(), {f(lamp.amp)});
  }
  gl.drawTriangleStrip(0, 3);
}

// The subscriptions go first so that the forced loss at the end does not reach the owner as a
// context change. Objects are deleted only while their context still lives. A second call, as from
// the destructor, returns at once.
void DollyRenderer::destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  m_onLost.reset();
  m_onRestored.reset();
  if (!m_gl->isLost()) release();
  m_gl->forceLoss();
}

}  // namespace lanternby::room
