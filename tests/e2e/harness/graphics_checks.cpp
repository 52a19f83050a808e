/*
 * Draws known colours, an image and video frames through WebGL and the 2D canvas, reads pixels
 * back and passes each verdict to the report callback. The constructor sets the root element and
 * then starts the checks, which append their elements to that root. The WebGL checks share Quad,
 * which bundles a canvas, its context and the objects for one textured rectangle; its error text
 * must be looked at before drawing. Checks that finish in one go keep their Quad on the stack,
 * while the video and context-loss checks hold theirs in members because later callbacks draw with
 * them.
 */
#include "graphics_checks.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace lanternby {
namespace {

using ui::Element;

// Maps clip space onto texture space: a corner at -1 gets coordinate 0 and a corner at 1 gets
// coordinate 1, so the whole texture covers the whole canvas.
constexpr const char* kVertex = R"(
attribute vec2 aPosition;
varying vec2 vUv;
void main() {
  vUv = aPosition * 0.5 + 0.5;
  gl_Position = vec4(aPosition, 0.0, 1.0);
})";

// The tint scales red, green and blue but leaves alpha alone, so an opaque texel stays opaque
// whatever the tint.
constexpr const char* kFragment = R"(
precision mediump float;
uniform sampler2D uImage;
uniform vec3 uTint;
varying vec2 vUv;
void main() { gl_FragColor = texture2D(uImage, vUv) * vec4(uTint, 1.0); })";

// The corners as x, y pairs in strip order: bottom left, bottom right, top left, top right. Four
// vertices give two triangles that fill the canvas.
constexpr std::array<float, 8> kQuad = {-1, -1, 1, -1, -1, 1, 1, 1};

std::string rgba(const std::vector<std::uint8_t>& pixels, std::size_t at = 0) {
  // A failed read gives an empty vector; this turns it into a printable word instead of reading
  // past the end.
  if (pixels.size() < at + 4) return "none";
  return std::to_string(pixels[at]) + "," + std::to_string(pixels[at + 1]) + "," + std::to_string(pixels[at + 2]) +
         "," + std::to_string(pixels[at + 3]);
}

// Looks at the first pixel only, and fails on an empty read. The tolerance absorbs rounding: half
// of 255 is 127.5, which may read back as 127 or 128.
bool near(const std::vector<std::uint8_t>& pixels, std::array<int, 4> expected, int tolerance = 2) {
  if (pixels.size() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (std::abs(pixels[i] - expected[i]) > tolerance) return false;
  return true;
}

}  // namespace

// One canvas with a context, the textured-quad program and its quad.
struct GraphicsChecks::Quad {
  Element canvas;
  std::unique_ptr<GlContext> gl;
  GlObject program = 0, buffer = 0, texture = 0;
  std::string error;

  // The parameter named texture hides the member of that name here; it holds the options, and
  // build() fills the member.
  Quad(GraphicsChecks& owner, int width, int height, GlTextureOptions texture) {
    canvas = owner.el(
        "canvas", {{"width", std::to_string(width)}, {"height", std::to_string(height)}, {"class", "harness-canvas"}});
    owner.root().append(canvas);
    // Without a preserved drawing buffer the browser may clear the canvas once it has been shown,
    // and a later readPixels would find nothing.
    gl = owner.m_platform.graphics.webgl(canvas.id(), {.preserveDrawingBuffer = true});
    if (!gl) {
      error = "no WebGL";
      return;
    }
    build(texture);
  }
  // Separate from the constructor because a lost context takes its program, buffer and texture
  // with it, and the restore check makes them again on the same canvas.
  void build(GlTextureOptions options) {
    auto made = gl->createProgram(kVertex, kFragment);
    if (!made.ok()) {
      error = made.error().code;
      return;
    }
    program = made.value();
    buffer = gl->createBuffer(kQuad);
    texture = gl->createTexture(options);
  }
  // Draws the texture over the canvas, tinted, and reads the pixel at (x, y) from the bottom left.
  std::vector<std::uint8_t> draw(std::array<float, 3> tint, int x, int y, int width, int height) {
    // Sets up the whole state on each call, so a draw depends on nothing left over from an earlier
    // one.
    gl->setViewport(0, 0, width, height);
    // Clearing to transparent makes alpha tell whether the quad was drawn at all: 0 if not, 255
    // for an opaque texture.
    gl->clear(0, 0, 0, 0);
    gl->useProgram(program);
    gl->setAttribute(program, "aPosition", buffer, 2);
    gl->bindTexture(0, texture);
    gl->setUniformInt(program, "uImage", 0);
    gl->setUniform(program, "uTint", tint);
    gl->drawTriangleStrip(0, 4);
    return gl->readPixels(x, y, 1, 1);
  }
};

GraphicsChecks::GraphicsChecks(Platform& platform, Report report)
    : Region(platform), m_platform(platform), m_report(std::move(report)) {
  // Has to come before the checks, since they append to root().
  setRoot(el("div", {{"id", "graphics"}}));
  checkPixels();
  checkImage();
  checkVideo();
  checkVideoFailure();
  checkLossAndRestore();
  checkCanvas2D();
}

// Defined here, where Quad is complete: the header only declares it, and destroying a unique_ptr
// to an incomplete type does not compile.
GraphicsChecks::~GraphicsChecks() = default;

// A 2 × 1 texture of red and green, drawn tinted: the left half reads red, the right half green
// at half strength, so uploads, attributes, samplers and uniforms all took effect.
void GraphicsChecks::checkPixels() {
  Quad quad(*this, 64, 32, {.filter = GlFilter::Nearest});
  if (!quad.error.empty()) return m_report("webgl", false, quad.error);
  const std::vector<std::uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255};
  bool uploaded = quad.gl->uploadPixels(quad.texture, 2, 1, texels);
  // With 64 pixels across two texels, x = 8 falls on the red one and x = 56 on the green one. The
  // tint halves green, 255 × 0.5 = 127.5, hence the expected 128 with a tolerance of 3.
  auto left = quad.draw({1, 0.5f, 1}, 8, 16, 64, 32);
  auto right = quad.gl->readPixels(56, 16, 1, 1);
  // The vertex shader is the working one, so the undeclared name in the fragment shader must be
  // what the error reports. The detail is cut to 40 characters because compiler messages can be
  // long.
  auto broken = quad.gl->createProgram(kVertex, "void main() { gl_FragColor = undefinedThing; }");
  bool reportsError = !broken.ok() && broken.error().code.starts_with("fragment-shader-failed");
  m_report("webgl", uploaded && near(left, {255, 0, 0, 255}) && near(right, {0, 128, 0, 255}, 3) && reportsError,
           "left=" + rgba(left) + " right=" + rgba(right) +
               " broken=" + (broken.ok() ? std::string("compiled") : broken.error().code.substr(0, 40)));
}

// An image uploaded to WebGL reads back as the 2D canvas draws it.
void GraphicsChecks::checkImage() {
  Element image = el("img", {{"src", "lake.png"}, {"alt", ""}});
  listen(image, "load", [this, image](DomEvent&) {
    Quad quad(*this, 488, 104, {});
    if (!quad.error.empty()) return m_report("webgl-image", false, quad.error);
    bool uploaded = quad.gl->uploadElement(quad.texture, image.id());
    // Without flipping, texture row 0 (the image's top) lands at the bottom of the canvas.
    auto gl = quad.draw({1, 1, 1}, 244, 10, 488, 104);
    Element flat = el("canvas", {{"width", "488"}, {"height", "104"}});
    auto context = m_platform.graphics.canvas2d(flat.id());
    if (!context) return m_report("webgl-image", false, "no 2D context");
    context->drawElement(image.id(), 0, 0, 488, 104);
    // Row 10 counts from the top here but from the bottom in WebGL. As the unflipped texture puts
    // the image's top row at the bottom, both reads hit the same spot of the image.
    auto reference = context->readPixels(244, 10, 1, 1);
    // Both sizes are tested before reference is indexed, since a failed read is empty.
    bool same = gl.size() == 4 && reference.size() == 4 && near(gl, {reference[0], reference[1], reference[2], 255}, 3);
    m_report("webgl-image", uploaded && same && gl[3] == 255, "gl=" + rgba(gl) + " 2d=" + rgba(reference));
  });
  listen(image, "error", [this](DomEvent&) { m_report("webgl-image", false, "image failed to load"); });
  root().append(image);
}

// The water loop plays; every presented frame is uploaded and drawn, and frames keep coming.
void GraphicsChecks::checkVideo() {
  if (!m_platform.video.hasVideoFrameCallback()) return m_report("video", false, "no requestVideoFrameCallback");
  Element video =
      el("video", {{"src", "water.mp4"}, {"muted", true}, {"loop", true}, {"playsinline", true}, {"preload", "auto"}});
  video.setAttr("disablepictureinpicture", "");
  root().append(video);
  // A member, because frames arrive long after this method has returned.
  m_video = std::make_unique<Quad>(*this, 488, 104, GlTextureOptions{});
  if (!m_video->error.empty()) return m_report("video", false, m_video->error);
  m_platform.media.setMuted(video.id(), true);
  m_platform.video.setPlaybackRate(video.id(), 0.65);
  auto frames = std::make_shared<int>(0);
  auto firstTime = std::make_shared<double>(-1);
  // The callback must be able to end its own registration, so the handle lives on the heap and the
  // callback holds a share of it. That is a cycle until the reset below breaks it.
  auto watcher = std::make_shared<Registration>();
  *watcher =
      m_platform.video.onVideoFrame(video.id(), [this, video, frames, firstTime, watcher](const VideoFrame& frame) {
        // A frame that cannot be uploaded is not counted, so the verdict rests on three frames
        // that really reached the texture.
        if (!m_video->gl->uploadElement(m_video->texture, video.id())) return;
        auto pixel = m_video->draw({1, 1, 1}, 244, 52, 488, 104);
        if (*firstTime < 0) *firstTime = frame.mediaTime;
        if (++*frames < 3) return;
        // Opaque and not pure black: an untouched canvas would read 0,0,0,0, and an empty texture
        // would show as black.
        bool drawn = pixel.size() == 4 && pixel[3] == 255 && pixel[0] + pixel[1] + pixel[2] > 0;
        bool moving = frame.mediaTime > *firstTime;
        m_report("video", drawn && moving,
                 "frames=" + std::to_string(*frames) + " pixel=" + rgba(pixel) + " t0=" + std::to_string(*firstTime) +
                     " t=" + std::to_string(frame.mediaTime) +
                     " rate-paused=" + (m_platform.media.paused(video.id()) ? "paused" : "playing"));
        m_platform.media.pause(video.id());
        watcher->reset();  // the registration ends inside its own callback
      });
  // own() ties the registration to this region; if it were dropped here, the outcome callback
  // would be dropped with it.
  own(m_platform.media.play(video.id(), [this](PlayOutcome outcome) {
    if (outcome != PlayOutcome::Playing) m_report("video", false, "play refused");
  }));
}

// A source that cannot play: play() says so and the element reports an error.
void GraphicsChecks::checkVideoFailure() {
  Element video = el("video", {{"src", "missing.mp4"}});
  root().append(video);
  m_platform.media.setMuted(video.id(), true);
  own(m_platform.media.play(video.id(), [this, video](PlayOutcome outcome) {
    // A readyState of 0 means that the element has no media data at all, which tells a missing
    // file from one that loaded but did not start.
    m_report("video-failure", outcome == PlayOutcome::Failed && m_platform.media.readyState(video.id()) == 0,
             outcome == PlayOutcome::Playing ? "started" : "refused");
  }));
}

// A forced loss is announced, reading fails while lost; after restoration the objects are made
// again and the picture comes back.
void GraphicsChecks::checkLossAndRestore() {
  m_loss = std::make_unique<Quad>(*this, 16, 16, GlTextureOptions{.filter = GlFilter::Nearest});
  if (!m_loss->error.empty()) return m_report("webgl-restore", false, m_loss->error);
  const std::vector<std::uint8_t> blue = {0, 0, 255, 255};
  m_loss->gl->uploadPixels(m_loss->texture, 1, 1, blue);
  auto before = m_loss->draw({1, 1, 1}, 8, 8, 16, 16);
  // Both handlers are registered before forceLoss() at the end, so the loss cannot go unheard.
  own(m_loss->gl->onLost([this] {
    bool unreadable = m_loss->gl->isLost() && m_loss->gl->readPixels(0, 0, 1, 1).empty();
    m_report("webgl-lost", unreadable, unreadable ? "lost" : "still readable");
    // A browser accepts a restore only after the lost event has been fully handled, so it is
    // requested from a later timer and not from inside the handler.
    after(50, [this] { m_loss->gl->forceRestore(); });
  }));
  own(m_loss->gl->onRestored([this, before] {
    // The old object handles belong to the lost context; drawing with them would show nothing.
    m_loss->build({.filter = GlFilter::Nearest});
    const std::vector<std::uint8_t> blue = {0, 0, 255, 255};
    bool uploaded = m_loss->gl->uploadPixels(m_loss->texture, 1, 1, blue);
    auto again = m_loss->draw({1, 1, 1}, 8, 8, 16, 16);
    m_report("webgl-restore", uploaded && !m_loss->gl->isLost() && near(again, {0, 0, 255, 255}) && before == again,
             "before=" + rgba(before) + " after=" + rgba(again));
  }));
  if (!m_loss->gl->forceLoss()) m_report("webgl-lost", false, "no WEBGL_lose_context");
}

// Additive squares on the 2D canvas: red over blue reads magenta; the clear ignores the transform.
void GraphicsChecks::checkCanvas2D() {
  Element canvas = el("canvas", {{"width", "20"}, {"height", "10"}});
  root().append(canvas);
  auto context = m_platform.graphics.canvas2d(canvas.id());
  if (!context) return m_report("canvas2d", false, "no 2D context");
  // The scale of 2 turns the 5 × 5 squares into 10 × 10 pixels, the left half of the canvas.
  context->setTransform(2, 0, 0, 2, 0, 0);
  context->fillRect(0, 0, 5, 5, "rgba(0, 0, 255, 1)");
  // "lighter" adds the channels: 0,0,255 plus 255,0,0 gives 255,0,255. Ordinary compositing would
  // leave plain red.
  context->setCompositing("lighter");
  context->fillRect(0, 0, 5, 5, "rgba(255, 0, 0, 1)");
  context->setCompositing("source-over");
  // Pixel reads ignore the transform. Point (9, 9) is covered only if the scale took effect, and
  // (15, 5) lies outside the scaled square.
  auto mixed = context->readPixels(9, 9, 1, 1);
  auto outside = context->readPixels(15, 5, 1, 1);
  context->clear();
  auto cleared = context->readPixels(9, 9, 1, 1);
  m_report("canvas2d", near(mixed, {255, 0, 255, 255}) && near(outside, {0, 0, 0, 0}) && near(cleared, {0, 0, 0, 0}),
           "mixed=" + rgba(mixed) + " outside=" + rgba(outside) + " cleared=" + rgba(cleared));
}

}  // namespace lanternby
