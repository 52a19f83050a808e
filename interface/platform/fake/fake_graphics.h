// FakeGraphics and FakeVideoFrames: recording fakes of the canvas contexts and video frames.
//
// A FakeGlContext rasterises nothing: it keeps the objects made, the uniforms last set on each
// program and one FakeGlDraw per draw call (program, uniforms and textures bound at that moment),
// so a test reads what a renderer asked for. readPixels answers the last clear colour.
// loseContext()/restoreContext() play the browser's loss and restoration.
//
// FakeVideoFrames: presentFrame() is the browser presenting a video frame (it runs the frame
// callbacks of that video).
#pragma once

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_loop.h"
#include "interface/platform/graphics.h"
#include "fake_media.h"
#include "interface/platform/video.h"

namespace lanternby {

struct FakeGlDraw {
  GlObject program = 0;
  int first = 0, count = 0;
  GlBlend blend = GlBlend::None;
  std::map<std::string, std::vector<float>> uniforms;
  std::map<int, GlObject> textures;        // unit -> texture
  std::map<GlObject, int> textureUploads;  // texture -> uploads so far, for the textures bound
  int viewportWidth = 0, viewportHeight = 0;
  std::optional<std::array<int, 4>> scissor;
};

class FakeGraphics;

class FakeGlContext final : public GlContext {
 public:
  FakeGlContext(FakeGraphics& owner, NodeId canvas, GlContextOptions options);
  ~FakeGlContext() override;

  bool isLost() override { return m_lost; }
  Result<GlObject> createProgram(std::string_view vertexSource, std::string_view fragmentSource) override;
  GlObject createBuffer(std::span<const float> data) override;
  GlObject createTexture(const GlTextureOptions& options) override;
  bool uploadElement(GlObject texture, NodeId source) override;
  bool uploadPixels(GlObject texture, int width, int height, std::span<const std::uint8_t> rgba) override;
  void deleteObject(GlObject object) override;
  void setViewport(int x, int y, int width, int height) override;
  void setScissor(std::optional<std::array<int, 4>> box) override { m_scissor = box; }
  void clear(float r, float g, float b, float a) override;
  void setBlend(GlBlend blend) override { m_blend = blend; }
  void useProgram(GlObject program) override;
  void setAttribute(GlObject program, std::string_view name, GlObject buffer, int components) override;
  void setUniform(GlObject program, std::string_view name, std::span<const float> values) override;
  void setUniformInt(GlObject program, std::string_view name, int value) override;
  void bindTexture(int unit, GlObject texture) override;
  void drawTriangleStrip(int first, int count) override;
  std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) override;
  Registration onLost(std::function<void()> callback) override;
  Registration onRestored(std::function<void()> callback) override;
  bool forceLoss() override;
  bool forceRestore() override;

  // --- test controls and records ---
  void loseContext();
  void restoreContext();
  NodeId canvas() const { return m_canvas; }
  const GlContextOptions& options() const { return m_options; }
  const std::vector<FakeGlDraw>& draws() const { return m_draws; }
  void clearDraws() { m_draws.clear(); }
  std::size_t liveObjects() const { return m_objects.size(); }
  std::optional<GlTextureOptions> textureOptions(GlObject texture) const;
  int uploads(GlObject texture) const;
  int clears() const { return m_clears; }
  bool hasLostWatcher() const { return static_cast<bool>(m_lostCallback); }

 private:
  struct Object {
    enum class Kind { Program, Buffer, Texture } kind;
    GlTextureOptions texture{};
    int uploads = 0;
    std::map<std::string, std::vector<float>> uniforms;
  };
  Object* find(GlObject object, Object::Kind kind);

  FakeGraphics& m_owner;
  NodeId m_canvas;
  GlContextOptions m_options;
  bool m_lost = false;
  std::map<GlObject, Object> m_objects;
  GlObject m_next = 1;
  GlObject m_program = 0;
  GlBlend m_blend = GlBlend::None;
  std::map<int, GlObject> m_textures;
  int m_viewportWidth = 0, m_viewportHeight = 0;
  std::optional<std::array<int, 4>> m_scissor;
  float m_clear[4] = {0, 0, 0, 0};
  int m_clears = 0;
  std::vector<FakeGlDraw> m_draws;
  std::function<void()> m_lostCallback, m_restoredCallback;
};

struct FakeCanvasOp {
  std::string op;  // "clear", "transform", "compositing", "fill", "draw"
  double x = 0, y = 0, width = 0, height = 0;
  std::string text;  // colour or compositing operation
};

class FakeCanvas2D final : public Canvas2D {
 public:
  FakeCanvas2D(FakeGraphics& owner, NodeId canvas);
  ~FakeCanvas2D() override;
  void clear() override { m_ops.push_back({"clear", 0, 0, 0, 0, {}}); }
  void setTransform(double a, double, double, double d, double e, double f) override {
    m_ops.push_back({"transform", e, f, a, d, {}});
  }
  void setCompositing(std::string_view operation) override {
    m_ops.push_back({"compositing", 0, 0, 0, 0, std::string(operation)});
  }
  void fillRect(double x, double y, double width, double height, std::string_view colour) override {
    m_ops.push_back({"fill", x, y, width, height, std::string(colour)});
  }
  void drawElement(NodeId, double x, double y, double width, double height) override {
    m_ops.push_back({"draw", x, y, width, height, {}});
  }
  std::vector<std::uint8_t> readPixels(int, int, int width, int height) override {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(0, width * height * 4)), 0);
  }
  // Records the source rectangle as a "draw-part" op (x, y, w, h = sx, sy, sw, sh) with the
  // destination as its text "dx,dy,dw,dh".
  void drawElementPart(NodeId, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
                       double dh) override;
  // "data:image/jpeg;fake,{width}x{height};q={quality}" of the canvas's width and height
  // attributes, or nothing after failEncoding().
  std::optional<std::string> encode(std::string_view type, double quality) override;
  void failEncoding() { m_encodeFails = true; }

  NodeId canvas() const { return m_canvas; }
  const std::vector<FakeCanvasOp>& ops() const { return m_ops; }
  void clearOps() { m_ops.clear(); }

 private:
  FakeGraphics& m_owner;
  NodeId m_canvas;
  std::vector<FakeCanvasOp> m_ops;
  bool m_encodeFails = false;
};

class FakeVideoFrames final : public VideoFrames {
 public:
  void setPlaybackRate(NodeId video, double rate) override { m_rates[video] = rate; }
  bool hasVideoFrameCallback() override { return m_supported; }
  Registration onVideoFrame(NodeId video, std::function<void(const VideoFrame&)> callback) override;

  // --- test controls ---
  double playbackRate(NodeId video) const { return m_rates.count(video) ? m_rates.at(video) : 1; }
  void setSupported(bool supported) { m_supported = supported; }
  // The browser presents a frame of `video` at `mediaTime`: every callback of that video runs.
  void presentFrame(NodeId video, double mediaTime);
  std::size_t watcherCount() const { return m_watchers.size(); }

 private:
  struct Watcher {
    NodeId video;
    std::function<void(const VideoFrame&)> callback;
  };
  std::map<NodeId, double> m_rates;
  std::map<NodeId, int> m_presented;
  bool m_supported = true;
  std::map<std::uint32_t, Watcher> m_watchers;
  std::uint32_t m_nextWatcher = 1;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class FakeGraphics final : public Graphics {
 public:
  explicit FakeGraphics(FakeMedia& media) : m_media(media) {}

  std::unique_ptr<GlContext> webgl(NodeId canvas, const GlContextOptions& options) override;
  std::unique_ptr<Canvas2D> canvas2d(NodeId canvas) override;

  // --- test controls and records ---
  void setWebGlAvailable(bool available) { m_webgl = available; }
  // When false, canvas2d() gives nothing (no 2D drawing surface).
  void setCanvas2DAvailable(bool available) { m_canvas2d = available; }
  // The next programs fail to compile with this error (until cleared with nullopt).
  void failPrograms(std::optional<std::string> error) { m_programError = std::move(error); }
  // An <img> or <canvas> has a picture to upload; videos have one when FakeMedia says so.
  void setHasPicture(NodeId element, bool has = true);
  bool hasPicture(NodeId element);

  std::vector<FakeGlContext*> glContexts() const { return m_gl; }
  FakeGlContext* glContextOf(NodeId canvas) const;
  std::vector<FakeCanvas2D*> canvasContexts() const { return m_2d; }
  FakeCanvas2D* canvasContextOf(NodeId canvas) const;
  // What the 2D contexts destroyed so far drew, in order.
  const std::vector<FakeCanvasOp>& retiredCanvasOps() const { return m_retiredOps; }

 private:
  friend class FakeGlContext;
  friend class FakeCanvas2D;
  FakeMedia& m_media;
  bool m_webgl = true;
  bool m_canvas2d = true;
  std::optional<std::string> m_programError;
  std::set<NodeId> m_pictures;
  std::vector<FakeGlContext*> m_gl;
  std::vector<FakeCanvas2D*> m_2d;
  std::vector<FakeCanvasOp> m_retiredOps;
};

}  // namespace lanternby
