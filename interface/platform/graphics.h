// Drawing on <canvas> elements: WebGL 1 for the room's picture layers and the 2D context for
// what is drawn as many small shapes. A context is made for one canvas element that the caller
// created through the Dom port; destroying the context frees every GL object and listener it
// made (the canvas stays).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dom.h"
#include "registration.h"
#include "common/result.h"

namespace lanternby {

using GlObject = std::uint32_t;  // a program, buffer or texture of one context; 0 = none

struct GlContextOptions {
  bool alpha = true;
  bool premultipliedAlpha = true;
  bool antialias = false;
  bool preserveDrawingBuffer = false;  // readPixels after the frame was shown (tests, benchmarks)
};

enum class GlWrap { ClampToEdge, Repeat };  // Repeat needs power-of-two sizes in WebGL 1
enum class GlFilter { Linear, Nearest };
struct GlTextureOptions {
  GlWrap wrap = GlWrap::ClampToEdge;
  GlFilter filter = GlFilter::Linear;
  bool flipY = false;
  bool premultiplyAlpha = false;  // false keeps the colour of low-alpha texels (data in alpha)
};

enum class GlBlend {
  None,
  Premultiplied,  // ONE, ONE_MINUS_SRC_ALPHA
  Additive,       // ONE, ONE
};

class GlContext {
 public:
  virtual ~GlContext() = default;

  virtual bool isLost() = 0;
  // Compiles and links; the error names the stage and carries the driver's log.
  virtual Result<GlObject> createProgram(std::string_view vertexSource, std::string_view fragmentSource) = 0;
  virtual GlObject createBuffer(std::span<const float> data) = 0;  // a static ARRAY_BUFFER
  virtual GlObject createTexture(const GlTextureOptions& options) = 0;
  // Uploads the current picture of an <img> that has loaded, a <video> with a frame, or a
  // <canvas>. False when the element has nothing to show yet or the upload failed.
  virtual bool uploadElement(GlObject texture, NodeId source) = 0;
  virtual bool uploadPixels(GlObject texture, int width, int height, std::span<const std::uint8_t> rgba) = 0;
  virtual void deleteObject(GlObject object) = 0;

  virtual void setViewport(int x, int y, int width, int height) = 0;
  // Limits clearing and drawing to a box (backing pixels from the bottom left); none lifts it.
  virtual void setScissor(std::optional<std::array<int, 4>> box) = 0;
  virtual void clear(float r, float g, float b, float a) = 0;
  virtual void setBlend(GlBlend blend) = 0;
  virtual void useProgram(GlObject program) = 0;
  virtual void setAttribute(GlObject program, std::string_view name, GlObject buffer, int components) = 0;
  virtual void setUniform(GlObject program, std::string_view name, std::span<const float> values) = 0;  // 1 to 4
  virtual void setUniformInt(GlObject program, std::string_view name, int value) = 0;                   // samplers
  virtual void bindTexture(int unit, GlObject texture) = 0;
  virtual void drawTriangleStrip(int first, int count) = 0;
  // RGBA bytes, rows from the bottom up; empty when the context is lost.
  virtual std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) = 0;

  // Loss is always answered so that the browser may restore the context; after onRestored every
  // object of the context is gone and must be made again.
  virtual Registration onLost(std::function<void()> callback) = 0;
  virtual Registration onRestored(std::function<void()> callback) = 0;
  // Loses or restores the context on purpose (WEBGL_lose_context); false where not supported.
  virtual bool forceLoss() = 0;
  virtual bool forceRestore() = 0;
};

class Canvas2D {
 public:
  virtual ~Canvas2D() = default;
  virtual void clear() = 0;  // the whole backing store, whatever the transform
  virtual void setTransform(double a, double b, double c, double d, double e, double f) = 0;
  virtual void setCompositing(std::string_view operation) = 0;  // "source-over", "lighter", …
  virtual void fillRect(double x, double y, double width, double height, std::string_view colour) = 0;
  virtual void drawElement(NodeId source, double x, double y, double width, double height) = 0;
  // Draws the source's rectangle (sx, sy, sw, sh) into (dx, dy, dw, dh).
  virtual void drawElementPart(NodeId source, double sx, double sy, double sw, double sh, double dx, double dy,
                               double dw, double dh) = 0;
  // The canvas encoded as a data address ("image/jpeg", quality 0 to 1); nothing when it cannot be.
  virtual std::optional<std::string> encode(std::string_view type, double quality) = 0;
  // RGBA bytes, rows from the top down; empty when the canvas cannot be read.
  virtual std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) = 0;
};

class Graphics {
 public:
  virtual ~Graphics() = default;
  // Null when the page has no WebGL (or refuses this canvas one).
  virtual std::unique_ptr<GlContext> webgl(NodeId canvas, const GlContextOptions& options) = 0;
  virtual std::unique_ptr<Canvas2D> canvas2d(NodeId canvas) = 0;
};

}  // namespace lanternby
