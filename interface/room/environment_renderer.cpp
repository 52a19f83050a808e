/*
 * Lays moving water over the plate on a canvas of its own, from looping videos or, when no video
 * can be drawn, from a shimmer shader. start leads through a chain of steps: fetch the manifest,
 * create the context, build the programs, load the elements, upload the textures, verify the
 * videos, then draw and reveal. The phase gates each step, and a failure that leaves nothing to
 * draw ends in fail, which releases everything and leaves the plate bare. Once shown, a timer
 * paired with an animation frame redraws at a rate that depends on focus, and stops while the
 * document is hidden. A lost context moves to Lost and is rebuilt from the image and video
 * elements that the layers keep. With a fixed time there is no loop, only a single frozen frame.
 */
#include "environment_renderer.h"

#include <algorithm>
#include <cmath>

#include "css_number.h"
#include "environment_shaders.h"
#include "interface/core/vocabulary/asset_url.h"

namespace lanternby::room {
namespace {

// A strip of two triangles over the viewport; texture coordinate (0, 0) is each image's top-left.
constexpr float kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
// Matches kPositions vertex by vertex: the lower left corner (-1, -1) takes (0, 1), the image's
// lower left.
constexpr float kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};

// A log after ": " is the most specific text and wins. Without one, the start of the code chooses
// a general message.
std::string programError(const std::string& code) {
  auto colon = code.find(": ");
  if (colon != std::string::npos) return code.substr(colon + 2);
  if (code.starts_with("program-link-failed")) return "environment program link failed";
  if (code.starts_with("context-lost")) return "environment program allocation failed";
  return "environment shader compile failed";
}

}  // namespace

// One layer with the elements and textures it owns. m_layers holds it by pointer, so the raw
// pointers captured in callbacks stay valid while the vector grows or is filtered.
struct EnvironmentRenderer::Layer {
  EnvironmentLayer spec;
  bool isVideo = false;
  NodeId source = 0, mask = 0, extra = 0;  // extra: the video, or the noise image
  GlObject sourceTexture = 0, maskTexture = 0, extraTexture = 0;
  // Elements that have neither loaded nor failed yet: the source, the mask and the extra one.
  int waiting = 0;
  bool loadFailed = false;
  Registrations loading;
  // a video layer
  bool verified = false, failed = false, frameReady = false, uploaded = false;
  double lastVideoTime = -1, lastAdvanceAt = 0;
  Registration frames, play, verifyTimeout;
};

// The switches in the address and the motion preference are read once here. When m_still is set
// start returns at once, so nothing is fetched and no canvas is made.
EnvironmentRenderer::EnvironmentRenderer(Platform& platform, NodeId root, Stage& stage,
                                         std::optional<std::string> manifestPath,
                                         std::optional<double> fixedTimeSeconds)
    : m_platform(platform),
      m_root(root),
      m_stage(stage),
      m_url(std::move(manifestPath)),
      m_fixedTime(fixedTimeSeconds) {
  PageLocation location = m_platform.page.location();
  auto water = location.queryParam("water");
  m_shaderOnly = water == "shader";
  m_diag = location.hasQueryParam("diag");
  m_still = m_platform.page.matchesMedia("(prefers-reduced-motion: reduce)") ||
            location.queryParam("environment") == "off" || water == "off";
}

EnvironmentRenderer::~EnvironmentRenderer() { destroy(); }

// Follows the choice made in draw: working videos if there are some, otherwise the shimmer layers.
// A video counts only after its first upload, so before the first draw this lists the shimmer
// layers.
std::vector<std::string> EnvironmentRenderer::drawableLayersForTesting() const {
  std::vector<std::string> ids;
  bool video = false;
  for (const auto& layer : m_layers)
    if (layer->isVideo && videoWorking(*layer)) {
      ids.push_back(layer->spec.id);
      video = true;
    }
  if (!video)
    for (const auto& layer : m_layers)
      if (!layer->isVideo) ids.push_back(layer->spec.id);
  return ids;
}

void EnvironmentRenderer::start() {
  // A second call, or one after destroy, does nothing.
  if (m_started || m_phase == EnvironmentPhase::Destroyed || !m_url || m_still) return;
  m_started = true;
  m_phase = EnvironmentPhase::Loading;
  m_abort = std::make_shared<AbortController>();
  // A frozen picture has no frame rate to adapt, so it needs neither focus nor visibility.
  if (!m_fixedTime) {
    Dom& dom = m_platform.dom;
    m_windowListeners += dom.listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) { applyVisibility(); });
    m_windowListeners += dom.listen(kWindowTarget, "focus", [this](DomEvent&) {
      m_focused = true;
      applyVisibility();
    });
    m_windowListeners += dom.listen(kWindowTarget, "blur", [this](DomEvent&) {
      m_focused = false;
      applyVisibility();
    });
    m_focused = dom.documentHasFocus();
  }
  loadManifest();
}

void EnvironmentRenderer::synchronize(double serviceTimeMs) {
  // Pairs the service time with the monotonic clock as it reads now. The loop later passes frame
  // timestamps to the same RoomClock, so both must share one time base.
  if (m_fixedTime || !std::isfinite(serviceTimeMs)) return;
  m_clock.synchronize(serviceTimeMs, m_platform.clock.monotonicMs());
}

// Loading yields to the page between its expensive steps.
void EnvironmentRenderer::idle(std::function<void()> next) {
  // m_step holds the one pending step of the loading chain, and resetting it in destroy cancels
  // the chain.
  m_step = m_platform.scheduler.whenIdle(
      [this, next = std::move(next)](bool) {
        // The phase may have changed between scheduling and running, for instance through a
        // failure.
        if (m_phase != EnvironmentPhase::Loading) return;
        next();
      },
      kEnvironmentIdleTimeoutMs, 0);
}

// The videos go first, because releaseGraphics clears m_layers and takes their elements away.
// Setting the phase to Failed makes the remaining callbacks return early.
void EnvironmentRenderer::fail(const std::string& error) {
  if (m_diag) m_platform.page.log("[environment] " + error);
  releaseVideos();
  releaseGraphics();
  m_windowListeners.clear();
  m_onResize.reset();
  m_phase = EnvironmentPhase::Failed;
}

void EnvironmentRenderer::loadManifest() {
  HttpRequest request;
  request.url = *m_url;
  request.signal = m_abort->signal();
  std::weak_ptr<bool> alive = m_alive;
  m_platform.http.fetch(std::move(request), [this, alive](Result<HttpResponse> response) {
    // The answer can arrive after this object is gone. The weak pointer must be tested first,
    // since reading m_phase would already touch it.
    if (alive.expired() || m_phase != EnvironmentPhase::Loading) return;
    // No response at all is reported as status 0.
    if (!response) return fail("environment manifest 0");
    if (response->status < 200 || response->status > 299)
      return fail("environment manifest " + std::to_string(response->status));
    auto body = parseJson(response->body);
    if (!body) return fail("environment manifest unreadable");
    // Asset paths are resolved in the JSON before it is read, since the reader takes them as they
    // stand.
    auto manifest = readEnvironmentManifest(assetUrls(*body));
    if (!manifest) return fail(manifest.error().code);
    m_manifest = std::move(manifest.value());
    idle([this] { createGraphics(); });
  });
}

// The canvas is created outside the document; reveal inserts it once there is a picture to show.
void EnvironmentRenderer::createGraphics() {
  m_canvas = m_platform.dom.createElement("canvas");
  m_platform.dom.setAttribute(m_canvas, "id", "environment");
  m_platform.dom.setAttribute(m_canvas, "class", "environment");
  m_platform.dom.setAttribute(m_canvas, "aria-hidden", "true");
  // The alpha channel lets the plate show through wherever no water is drawn. Premultiplied output
  // matches the blend mode set in draw.
  m_gl = m_platform.graphics.webgl(m_canvas, {.alpha = true, .premultipliedAlpha = true, .antialias = false});
  if (!m_gl) return fail("WebGL is unavailable");
  m_onLost = m_gl->onLost([this] { onContext(true); });
  m_onRestored = m_gl->onRestored([this] { onContext(false); });
  idle([this] {
    if (auto built = buildGraphics(); !built) return fail(built.error().code);
    idle([this] { loadLayers(); });
  });
}

// Both programs are built even when the manifest starts with videos, because the shimmer has to
// take over whenever a video fails. Each handle is stored as soon as it exists, so after an error
// releaseGraphics can delete what was already made.
Result<void> EnvironmentRenderer::buildGraphics() {
  auto video = m_gl->createProgram(kEnvironmentVertex, kWaterVideoFragment);
  if (!video) return makeError(programError(video.error().code));
  m_videoProgram = video.value();
  auto shimmer = m_gl->createProgram(kEnvironmentVertex, kWaterShimmerFragment);
  if (!shimmer) return makeError(programError(shimmer.error().code));
  m_shaderProgram = shimmer.value();
  m_positions = m_gl->createBuffer(kPositions);
  m_texCoords = m_gl->createBuffer(kTexCoords);
  if (!m_positions || !m_texCoords) return makeError("environment buffer allocation failed");
  return {};
}

// Creates each layer's elements and counts their load events. The events arrive in later tasks,
// after this loop has finished counting all layers.
void EnvironmentRenderer::loadLayers() {
  std::vector<EnvironmentLayer> specs = m_manifest.layers;
  std::stable_sort(specs.begin(), specs.end(), [](const auto& a, const auto& b) { return a.z < b.z; });
  Dom& dom = m_platform.dom;
  for (EnvironmentLayer& spec : specs) {
    if (spec.video && m_shaderOnly) continue;
    auto layer = std::make_unique<Layer>();
    layer->isVideo = spec.video.has_value();
    layer->spec = std::move(spec);
    Layer* raw = layer.get();
    // Called once for each element, loaded or not. With two layers of three elements, the sixth
    // call brings both counters to zero and goes on to layersLoaded. A failure only marks the
    // layer, so the others still get their chance, and only the first failure of a layer is
    // logged.
    auto settle = [this, raw](bool ok, const std::string& error) {
      if (!ok && !raw->loadFailed) {
        raw->loadFailed = true;
        if (m_diag) m_platform.page.log("[environment] " + error);
      }
      if (--raw->waiting == 0 && --m_pendingLayers == 0) layersLoaded();
    };
    auto image = [&](const std::string& path) {
      NodeId node = dom.createElement("img");
      dom.setAttribute(node, "decoding", "async");
      dom.setAttribute(node, "alt", "");
      // Counted before src is set, so the outcome cannot arrive uncounted.
      ++raw->waiting;
      raw->loading += dom.listen(node, "load", [settle](DomEvent&) { settle(true, {}); }, {.once = true});
      raw->loading +=
          dom.listen(node, "error", [settle, path](DomEvent&) { settle(false, "environment asset failed: " + path); },
                     {.once = true});
      // Set last, once the listeners are in place, because this starts the load.
      dom.setAttribute(node, "src", path);
      return node;
    };
    if (raw->isVideo) {
      const std::string& path = raw->spec.video->motion;
      NodeId video = dom.createElement("video");
      for (const char* flag : {"muted", "loop", "playsinline", "disablepictureinpicture"})
        dom.setAttribute(video, flag, "");
      dom.setAttribute(video, "preload", "auto");
      dom.setAttribute(video, "class", "environment__video");
      dom.setAttribute(video, "aria-hidden", "true");
      // The muted attribute set from script gives only the default state, so the live property is
      // set too. Browsers generally let a video start without a user gesture only when it is
      // muted.
      m_platform.media.setMuted(video, true);
      m_platform.media.setLoop(video, true);
      raw->extra = video;
      ++raw->waiting;
      raw->loading += dom.listen(video, "loadeddata", [settle](DomEvent&) { settle(true, {}); }, {.once = true});
      raw->loading +=
          dom.listen(video, "error", [settle, path](DomEvent&) { settle(false, "environment video failed: " + path); },
                     {.once = true});
      dom.setAttribute(video, "src", path);
      // A video plays and presents its frames only inside the document.
      dom.appendChild(m_root, video);
    } else {
      raw->extra = image(raw->spec.shimmer->noise);
    }
    raw->source = image(raw->spec.source);
    raw->mask = image(raw->spec.mask);
    ++m_pendingLayers;
    m_layers.push_back(std::move(layer));
  }
  // Reached with no layers when shader-only mode has skipped every video and the manifest held
  // nothing else.
  if (m_layers.empty()) return fail("environment has no usable layers");
}

// Runs once every element has loaded or failed. Uploads what it can, drops the broken layers and
// goes on if at least one is left.
void EnvironmentRenderer::layersLoaded() {
  idle([this] {
    for (auto& layer : m_layers) {
      layer->loading.clear();
      if (layer->loadFailed) continue;
      GlTextureOptions clamp{.wrap = GlWrap::ClampToEdge, .filter = GlFilter::Linear};
      layer->sourceTexture = m_gl->createTexture(clamp);
      layer->maskTexture = m_gl->createTexture(clamp);
      // The noise is tiled across the water and has to repeat; the plate pixels, the mask and the
      // video must not wrap at their edges.
      layer->extraTexture = m_gl->createTexture(
          layer->isVideo ? clamp : GlTextureOptions{.wrap = GlWrap::Repeat, .filter = GlFilter::Linear});
      // A video's texture stays empty here, since draw fills it when a frame is ready.
      bool ok = layer->sourceTexture && layer->maskTexture && layer->extraTexture &&
                m_gl->uploadElement(layer->sourceTexture, layer->source) &&
                m_gl->uploadElement(layer->maskTexture, layer->mask) &&
                (layer->isVideo || m_gl->uploadElement(layer->extraTexture, layer->extra));
      if (!ok) {
        if (m_diag) m_platform.page.log("[environment] environment texture allocation failed");
        layer->loadFailed = true;
      }
    }
    // A layer that failed is dropped with its elements.
    for (auto& layer : m_layers)
      if (layer->loadFailed) {
        // Stops playback and drops the source before the element itself is removed.
        if (layer->isVideo) failVideo(*layer);
        for (GlObject t : {layer->sourceTexture, layer->maskTexture, layer->extraTexture})
          if (t) m_gl->deleteObject(t);
        for (NodeId node : {layer->source, layer->mask, layer->extra}) {
          m_platform.dom.removeNode(node);
          m_platform.dom.release(node);
        }
      }
    // Erased after the loops, so no layer vanishes while it is being visited.
    std::erase_if(m_layers, [](const auto& layer) { return layer->loadFailed; });
    if (m_layers.empty()) return fail("environment has no usable layers");
    finishStartup();
  });
}

void EnvironmentRenderer::finishStartup() {
  // Has to come before the first draw, which needs the bounds and the backing size.
  layout();
  m_onResize = m_stage.onResize([this](const StageRect&) { layout(); });
  if (m_fixedTime) {
    for (auto& layer : m_layers) {
      if (!layer->isVideo) continue;
      double duration = m_platform.media.duration(layer->extra);
      double rate = std::clamp(layer->spec.video->playbackRate, 0.1, 4.0);
      // The second fmod brings a negative time into the loop: -1 s in a 4 s video gives -1, then
      // 3. An unknown or infinite duration falls back to 0.
      double phase = std::isfinite(duration) && duration > 0
                         ? std::fmod(std::fmod(*m_fixedTime * rate, duration) + duration, duration)
                         : 0;
      // A seek leaves the video undrawable until it completes, so a position within 0.02 s is
      // accepted as it is.
      if (std::abs(m_platform.media.currentTime(layer->extra) - phase) > 0.02)
        m_platform.media.setCurrentTime(layer->extra, phase);
      // The video is not played, so no frame callback will set these; they let draw upload the
      // frame at the sought position.
      layer->verified = layer->frameReady = true;
    }
    // A seek finishes within a task or so; the frozen frame is drawn once it has.
    m_step = m_platform.scheduler.after(0, [this] {
      m_phase = EnvironmentPhase::Shown;
      draw(*m_fixedTime);
      reveal();
    });
    return;
  }
  verifyVideos([this] {
    m_phase = EnvironmentPhase::Shown;
    draw(m_clock.seconds(m_platform.clock.monotonicMs()));
    // Waits one frame so that the canvas already holds its first picture when it appears.
    m_revealFrame = m_platform.scheduler.nextFrame([this](double) { reveal(); });
    // Starts the loop, unless the document is hidden.
    applyVisibility();
  });
}

// Lets each video prove that it really presents frames. The first frame, a refused play and the
// timeout compete for each layer; the first to arrive decides, and next runs once all layers are
// decided.
void EnvironmentRenderer::verifyVideos(std::function<void()> next) {
  auto remaining = std::make_shared<int>(0);
  auto settleOne = [this, remaining, next](Layer& layer, bool verified) {
    // Later arrivals for a layer already decided are ignored, so it is subtracted only once.
    if (layer.verified || layer.failed) return;
    layer.verifyTimeout.reset();
    if (verified) {
      layer.verified = true;
    } else {
      failVideo(layer);
    }
    if (--*remaining == 0) next();
  };
  for (auto& layer : m_layers) {
    if (!layer->isVideo) continue;
    // Counted in a pass of its own because settleOne can run synchronously below. With two videos
    // counted one at a time, the first failure would reach zero and call next too early.
    ++*remaining;
  }
  if (*remaining == 0) return next();
  for (auto& layer : m_layers) {
    if (!layer->isVideo) continue;
    Layer* raw = layer.get();
    if (!m_platform.video.hasVideoFrameCallback()) {
      settleOne(*raw, false);
      continue;
    }
    m_platform.video.setPlaybackRate(raw->extra, std::clamp(raw->spec.video->playbackRate, 0.1, 4.0));
    raw->frames = m_platform.video.onVideoFrame(raw->extra, [this, raw, settleOne](const VideoFrame&) {
      raw->frameReady = true;
      raw->lastAdvanceAt = m_platform.clock.monotonicMs();
      settleOne(*raw, true);
    });
    raw->play = m_platform.media.play(raw->extra, [raw, settleOne](PlayOutcome outcome) {
      // Playing is not yet proof; only a presented frame verifies the layer.
      if (outcome != PlayOutcome::Playing) settleOne(*raw, false);
    });
    raw->verifyTimeout = m_platform.scheduler.after(kFirstVideoFrameMs, [raw, settleOne] { settleOne(*raw, false); });
  }
}

// Fits the canvas to the union of the layers on the stage. Runs at startup, on each stage resize
// and after a context has been rebuilt.
void EnvironmentRenderer::layout() {
  if (!m_canvas) return;
  std::vector<EnvironmentLayer> specs;
  for (const auto& layer : m_layers) specs.push_back(layer->spec);
  StageRect stage = m_stage.rect();
  m_bounds = environmentBounds(specs, stage);
  Dom& dom = m_platform.dom;
  dom.setStyle(m_canvas, "left", cssPx(m_bounds.left));
  dom.setStyle(m_canvas, "top", cssPx(m_bounds.top));
  dom.setStyle(m_canvas, "width", cssPx(m_bounds.width));
  dom.setStyle(m_canvas, "height", cssPx(m_bounds.height));
  double ratio = m_platform.page.devicePixelRatio();
  int width = environmentBackingSize(m_bounds.width, ratio), height = environmentBackingSize(m_bounds.height, ratio);
  // Writing the canvas size clears its picture, so this is skipped while the size stays the same.
  if (width == m_backingWidth && height == m_backingHeight && dom.getAttribute(m_canvas, "width")) return;
  m_backingWidth = width;
  m_backingHeight = height;
  dom.setAttribute(m_canvas, "width", std::to_string(width));
  dom.setAttribute(m_canvas, "height", std::to_string(height));
  // The frozen picture has no loop to repaint it after the clearing. In live mode the next tick
  // does that.
  if (m_fixedTime && m_phase == EnvironmentPhase::Shown) draw(*m_fixedTime);
}

void EnvironmentRenderer::reveal() {
  if (m_phase != EnvironmentPhase::Shown || !m_canvas) return;
  Dom& dom = m_platform.dom;
  // A lost context takes the canvas out of the document, so it may have to be inserted again.
  if (dom.parentOf(m_canvas) != m_root) dom.appendChild(m_root, m_canvas);
  if (m_fixedTime) dom.addClass(m_canvas, "environment--at-once");
  dom.addClass(m_canvas, "environment--visible");
  m_revealed = true;
}

// At 20 fps this is 50 ms, at the background rate of 8 it is 125 ms.
double EnvironmentRenderer::interval() const { return 1000 / (m_focused ? m_manifest.fps : m_manifest.backgroundFps); }

void EnvironmentRenderer::applyVisibility() {
  if (m_phase != EnvironmentPhase::Shown || m_fixedTime) return;
  if (m_platform.dom.documentHidden()) return stop();
  // A focus change restarts the loop at the new rate.
  stop();
  // resume returns at once while the loop is running, which is why stop has to come first.
  resume();
}

void EnvironmentRenderer::resume() {
  if (m_running || m_phase != EnvironmentPhase::Shown || m_fixedTime || m_platform.dom.documentHidden()) return;
  // Set before the draw because the stall check in draw applies only while running. startVideo
  // refreshes lastAdvanceAt in between, so time spent paused does not count as a stall.
  m_running = true;
  for (auto& layer : m_layers)
    if (layer->isVideo) startVideo(*layer);
  double now = m_platform.clock.monotonicMs();
  draw(m_clock.seconds(now));
  m_nextFrame = now + interval();
  queue();
}

// Sleeps until 5 ms before the deadline and then takes the next animation frame, so a frame due in
// 50 ms sets a 45 ms timer. The browser is asked for no frames in between.
void EnvironmentRenderer::queue() {
  double wait = std::max(0.0, m_nextFrame - m_platform.clock.monotonicMs() - 5);
  m_timer = m_platform.scheduler.after(wait, [this] {
    m_frame = m_platform.scheduler.nextFrame([this](double frameMs) {
      if (!m_running) return;
      draw(m_clock.seconds(frameMs));
      // Counts from the deadline, not from the actual frame, so small delays do not add up. After
      // a long one the schedule restarts: deadline 1000, interval 50 and a frame at 1200 give
      // 1250, not a burst of catch-up frames.
      m_nextFrame += interval();
      if (m_nextFrame < frameMs) m_nextFrame = frameMs + interval();
      queue();
    });
  });
}

// Cancels the loop and pauses the videos, keeping their last uploaded textures. Calling it when
// nothing runs is harmless.
void EnvironmentRenderer::stop() {
  m_running = false;
  m_timer.reset();
  m_frame.reset();
  for (auto& layer : m_layers)
    if (layer->isVideo && !layer->failed) {
      layer->frames.reset();
      // Dropped before the pause: pausing makes a pending play fail, and that outcome would
      // otherwise mark the video as failed.
      layer->play.reset();
      m_platform.media.pause(layer->extra);
    }
}

// Starts a verified video again after a stop. A refused play fails the layer for good, because
// nothing sets failed back to false.
void EnvironmentRenderer::startVideo(Layer& layer) {
  if (!layer.verified || layer.failed) return;
  if (!m_platform.video.hasVideoFrameCallback()) return failVideo(layer);
  m_platform.video.setPlaybackRate(layer.extra, std::clamp(layer.spec.video->playbackRate, 0.1, 4.0));
  // Gives the video a full stall period to deliver its first frame after starting.
  layer.lastAdvanceAt = m_platform.clock.monotonicMs();
  Layer* raw = &layer;
  layer.frames = m_platform.video.onVideoFrame(layer.extra, [this, raw](const VideoFrame&) {
    raw->frameReady = true;
    raw->lastAdvanceAt = m_platform.clock.monotonicMs();
  });
  layer.play = m_platform.media.play(layer.extra, [this, raw](PlayOutcome outcome) {
    if (outcome != PlayOutcome::Playing) failVideo(*raw);
  });
}

// The element stays, as an empty loop; the shimmer takes over at the next frame.
void EnvironmentRenderer::failVideo(Layer& layer) {
  // Several callbacks can report the same failure; the teardown runs once.
  if (layer.failed) return;
  layer.failed = true;
  layer.frames.reset();
  layer.play.reset();
  layer.verifyTimeout.reset();
  m_platform.media.pause(layer.extra);
  // Removing the source and loading again makes the element let go of its media data.
  m_platform.dom.removeAttribute(layer.extra, "src");
  m_platform.media.load(layer.extra);
}

bool EnvironmentRenderer::videoWorking(const Layer& layer) const {
  // Ready state 2 means that data for the current position is available, the least that can be
  // uploaded.
  return layer.isVideo && layer.verified && !layer.failed && !m_platform.media.seeking(layer.extra) &&
         m_platform.media.readyState(layer.extra) >= 2 && layer.uploaded;
}

// Paints one picture for a room time: each usable video first, and the shimmer layers only if no
// video was drawn. The room time moves the shimmer alone; a video shows whatever frame it has
// reached.
void EnvironmentRenderer::draw(double roomSeconds) {
  if (!m_gl || m_phase != EnvironmentPhase::Shown || m_gl->isLost() || !m_videoProgram) return;
  GlContext& gl = *m_gl;
  double now = m_platform.clock.monotonicMs();
  // The clear obeys the scissor, so it must be lifted before the canvas is emptied.
  gl.setScissor(std::nullopt);
  gl.setViewport(0, 0, m_backingWidth, m_backingHeight);
  gl.clear(0, 0, 0, 0);
  gl.setBlend(GlBlend::Premultiplied);
  StageRect stage = m_stage.rect();
  // Limits drawing to the layer's own part of the canvas and binds its three textures. Both
  // programs share the units: 0 source, 1 mask, 2 motion or noise.
  auto bind = [&](GlObject program, const Layer& layer, const char* extraName) {
    Viewport v = layerViewport(layer.spec, stage, m_bounds, m_backingWidth);
    gl.setViewport(v.x, v.y, v.width, v.height);
    gl.useProgram(program);
    gl.setAttribute(program, "aPosition", m_positions, 2);
    gl.setAttribute(program, "aTexCoord", m_texCoords, 2);
    gl.bindTexture(0, layer.sourceTexture);
    gl.bindTexture(1, layer.maskTexture);
    gl.bindTexture(2, layer.extraTexture);
    gl.setUniformInt(program, "uSource", 0);
    gl.setUniformInt(program, "uMask", 1);
    gl.setUniformInt(program, extraName, 2);
  };
  bool videoDrawn = false;
  for (auto& layer : m_layers) {
    if (!layer->isVideo || !layer->verified || layer->failed) continue;
    NodeId video = layer->extra;
    if (m_platform.media.seeking(video) || m_platform.media.readyState(video) < 2) continue;
    // Uploads only when a new frame has been presented. Between frames the texture still holds the
    // last one and is drawn again.
    if (layer->frameReady) {
      if (!gl.uploadElement(layer->extraTexture, video)) {
        // With no other video drawn, the shimmer loop below fills in during this same call.
        failVideo(*layer);
        continue;
      }
      layer->frameReady = false;
      layer->uploaded = true;
      layer->lastVideoTime = m_platform.media.currentTime(video);
    } else if (m_running && !m_platform.media.paused(video) && now - layer->lastAdvanceAt > kVideoStallMs) {
      // The video claims to be playing but has presented no frame for longer than kVideoStallMs.
      failVideo(*layer);
      continue;
    }
    // Without a first upload the texture is empty, so there is nothing to draw yet.
    if (!layer->uploaded) continue;
    bind(m_videoProgram, *layer, "uMotion");
    float strength = static_cast<float>(layer->spec.video->strength);
    gl.setUniform(m_videoProgram, "uStrength", std::span<const float>(&strength, 1));
    gl.drawTriangleStrip(0, 4);
    videoDrawn = true;
  }
  // One drawn video is enough to leave out every shimmer layer.
  if (videoDrawn) return;
  for (auto& layer : m_layers) {
    if (layer->isVideo) continue;
    const WaterShimmerLayer& s = *layer->spec.shimmer;
    ShimmerPhases phases = shimmerPhases(s, roomSeconds);
    bind(m_shaderProgram, *layer, "uNoise");
    // The pattern scale set below is the number of noise tiles across the source: 488 px with a 96
    // px pattern gives about 5.08. The lower limits keep the divisions finite.
    auto set = [&](const char* name, double x, double y) {
      float values[] = {static_cast<float>(x), static_cast<float>(y)};
      gl.setUniform(m_shaderProgram, name, values);
    };
    auto set1 = [&](const char* name, double x) {
      float value = static_cast<float>(x);
      gl.setUniform(m_shaderProgram, name, std::span<const float>(&value, 1));
    };
    set("uSourceTexel", 1 / std::max(1.0, s.sourceWidth), 1 / std::max(1.0, s.sourceHeight));
    set("uPatternScale", s.sourceWidth / std::max(1e-6, s.patternSizePx[0]),
        s.sourceHeight / std::max(1e-6, s.patternSizePx[1]));
    set("uPhaseA", phases.a[0], phases.a[1]);
    set("uPhaseB", phases.b[0], phases.b[1]);
    set("uDisplacePx", s.displacePx[0], s.displacePx[1]);
    set1("uShimmer", s.shimmer);
    set1("uGlint", s.glint);
    gl.drawTriangleStrip(0, 4);
  }
}

// A lost context leaves the plate as it is; a restored one is built again and drawn.
void EnvironmentRenderer::onContext(bool lost) {
  if (m_phase == EnvironmentPhase::Destroyed || m_phase == EnvironmentPhase::Failed) return;
  if (lost) {
    // Read before the phase changes. Only a renderer that was shown moves to Lost, and only from
    // Lost is it rebuilt.
    bool wasShown = m_phase == EnvironmentPhase::Shown;
    stop();
    // The old context took these objects with it, so the handles are forgotten rather than
    // deleted.
    m_videoProgram = m_shaderProgram = m_positions = m_texCoords = 0;
    for (auto& layer : m_layers) layer->sourceTexture = layer->maskTexture = layer->extraTexture = 0;
    // Taking the canvas out leaves the bare plate visible until the rebuild.
    if (m_canvas && m_platform.dom.parentOf(m_canvas)) m_platform.dom.removeNode(m_canvas);
    m_revealed = false;
    if (wasShown) m_phase = EnvironmentPhase::Lost;
    return;
  }
  if (m_phase != EnvironmentPhase::Lost) return;  // loading goes on from its next step
  if (auto built = buildGraphics(); !built) return fail(built.error().code);
  GlTextureOptions clamp{.wrap = GlWrap::ClampToEdge, .filter = GlFilter::Linear};
  for (auto& layer : m_layers) {
    layer->sourceTexture = m_gl->createTexture(clamp);
    layer->maskTexture = m_gl->createTexture(clamp);
    layer->extraTexture = m_gl->createTexture(
        layer->isVideo ? clamp : GlTextureOptions{.wrap = GlWrap::Repeat, .filter = GlFilter::Linear});
    // The image elements are kept after startup for this: the pixels can be uploaded again without
    // another download.
    m_gl->uploadElement(layer->sourceTexture, layer->source);
    m_gl->uploadElement(layer->maskTexture, layer->mask);
    if (layer->isVideo) {
      layer->uploaded = false;
      // A paused video would present no new frame, so its current one is marked for upload by
      // hand.
      layer->frameReady = true;
    } else {
      m_gl->uploadElement(layer->extraTexture, layer->extra);
    }
  }
  // Must precede the calls below, which return early or skip their drawing in other phases.
  m_phase = EnvironmentPhase::Shown;
  // Forces layout to write the canvas size again.
  m_backingWidth = m_backingHeight = 0;
  layout();
  draw(m_fixedTime ? *m_fixedTime : m_clock.seconds(m_platform.clock.monotonicMs()));
  reveal();
  applyVisibility();
}

// Ends loading and playback but leaves the elements in place for releaseGraphics to remove.
// failVideo serves as the teardown here, so the layers cannot be played afterwards.
void EnvironmentRenderer::releaseVideos() {
  for (auto& layer : m_layers) {
    layer->loading.clear();
    layer->verifyTimeout.reset();
    if (layer->isVideo && !layer->failed) failVideo(*layer);
  }
}

void EnvironmentRenderer::releaseGraphics() {
  Dom& dom = m_platform.dom;
  if (m_gl) {
    // Unsubscribed before forceLoss, so the deliberate loss does not come back through onContext.
    m_onLost.reset();
    m_onRestored.reset();
    // In a lost context the objects are already gone, and there is nothing left to delete.
    if (!m_gl->isLost()) {
      for (auto& layer : m_layers)
        for (GlObject t : {layer->sourceTexture, layer->maskTexture, layer->extraTexture})
          if (t) m_gl->deleteObject(t);
      for (GlObject o : {m_positions, m_texCoords, m_videoProgram, m_shaderProgram})
        if (o) m_gl->deleteObject(o);
      m_gl->forceLoss();
    }
    m_gl.reset();
  }
  m_positions = m_texCoords = m_videoProgram = m_shaderProgram = 0;
  for (auto& layer : m_layers)
    for (NodeId node : {layer->source, layer->mask, layer->extra}) {
      dom.removeNode(node);
      dom.release(node);
    }
  m_layers.clear();
  if (m_canvas) {
    // A zero size lets the browser free the canvas's pixel memory without waiting for the element
    // to be collected.
    dom.setAttribute(m_canvas, "width", "0");
    dom.setAttribute(m_canvas, "height", "0");
    dom.removeNode(m_canvas);
    dom.release(m_canvas);
    m_canvas = 0;
  }
}

// Cancels first and releases after: the request, the pending step, the loop and the listeners must
// be quiet before the elements and the context go. It also works after fail, when the layers and
// the canvas are already gone, and a second call returns at once.
void EnvironmentRenderer::destroy() {
  if (m_phase == EnvironmentPhase::Destroyed) return;
  if (m_abort) m_abort->abort();
  m_step.reset();
  m_revealFrame.reset();
  stop();
  m_windowListeners.clear();
  m_onResize.reset();
  releaseVideos();
  releaseGraphics();
  m_phase = EnvironmentPhase::Destroyed;
}

}  // namespace lanternby::room
