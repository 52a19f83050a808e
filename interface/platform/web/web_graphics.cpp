/*
 * Wraps drawing contexts and video frame notices that live on the page side in C++ objects holding
 * a numeric id. WebGraphics asks for a context and builds a wrapper when the id is not zero; the
 * wrapper sends that id with its calls, and its destructor gives the context up. Options travel as
 * bit flags, and spans as a pointer with an element count. Loss, restore and frame notices arrive
 * through Callbacks entries, which are ended on the page side first and removed afterwards.
 */
#include "web_graphics.h"

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {
namespace {

class WebGlContext final : public GlContext {
 public:
  explicit WebGlContext(std::uint32_t id) : m_id(id) {}
  // The context goes first, then the callback entries whose registrations have not ended yet.
  // Registrations that did end have already taken their ids out of the list.
  ~WebGlContext() override {
    lb_gl_destroy(m_id);
    for (std::uint32_t callback : m_callbacks) Callbacks::instance().remove(callback);
  }

  bool isLost() override { return lb_gl_is_lost(m_id) != 0; }

  // Compiles and links in one page call that returns the failed stage, or 0 for success. The
  // meaning of out depends on that stage: a program handle on success, the address of a log text
  // otherwise.
  Result<GlObject> createProgram(std::string_view vertexSource, std::string_view fragmentSource) override {
    std::uint32_t out = 0;
    int stage = lb_gl_program(m_id, LB_TEXT(vertexSource), LB_TEXT(fragmentSource), &out);
    if (stage == 0) return GlObject{out};
    // Indexed by stage, so the order must match the numbers lb_gl_program returns, and a new stage
    // needs a new entry. Index 0 is a filler, since success has returned above.
    static constexpr const char* kStages[] = {"", "vertex-shader-failed", "fragment-shader-failed",
                                              "program-link-failed", "context-lost"};
    // The address comes back through a 32-bit integer, which works where pointers fit in 32 bits,
    // as in 32-bit WebAssembly.
    std::string log = takeText(reinterpret_cast<char*>(out));
    // Stage 2 with the log "bad type" gives "fragment-shader-failed: bad type"; with an empty log
    // the stage name stands alone, without a colon.
    return makeError(log.empty() ? kStages[stage] : std::string(kStages[stage]) + ": " + log);
  }
  GlObject createBuffer(std::span<const float> data) override {
    // The size counts floats, not bytes: four vertices of two components are sent as 8.
    return lb_gl_buffer(m_id, data.data(), static_cast<int>(data.size()));
  }
  GlObject createTexture(const GlTextureOptions& options) override {
    // One bit per option, so a repeating, flipped texture with neither of the others is 1 + 4 = 5.
    // The page side must read the same bits.
    int flags = (options.wrap == GlWrap::Repeat ? 1 : 0) | (options.filter == GlFilter::Nearest ? 2 : 0) |
                (options.flipY ? 4 : 0) | (options.premultiplyAlpha ? 8 : 0);
    return lb_gl_texture(m_id, flags);
  }
  bool uploadElement(GlObject texture, NodeId source) override {
    return lb_gl_upload_element(m_id, texture, source) != 0;
  }
  bool uploadPixels(GlObject texture, int width, int height, std::span<const std::uint8_t> rgba) override {
    // Here the count is in bytes, because the span holds single bytes.
    return lb_gl_upload_pixels(m_id, texture, width, height, rgba.data(), static_cast<int>(rgba.size())) != 0;
  }
  void deleteObject(GlObject object) override { lb_gl_delete(m_id, object); }
  void setViewport(int x, int y, int width, int height) override { lb_gl_viewport(m_id, x, y, width, height); }
  void setScissor(std::optional<std::array<int, 4>> box) override {
    // The second argument says whether a box is given. Without one, the four zeros are just
    // padding and do not describe an empty box.
    if (box) {
      lb_gl_scissor(m_id, 1, (*box)[0], (*box)[1], (*box)[2], (*box)[3]);
    } else {
      lb_gl_scissor(m_id, 0, 0, 0, 0, 0);
    }
  }
  void clear(float r, float g, float b, float a) override { lb_gl_clear(m_id, r, g, b, a); }
  void setBlend(GlBlend blend) override { lb_gl_blend(m_id, static_cast<int>(blend)); }
  void useProgram(GlObject program) override { lb_gl_use(m_id, program); }
  void setAttribute(GlObject program, std::string_view name, GlObject buffer, int components) override {
    lb_gl_attribute(m_id, program, LB_TEXT(name), buffer, components);
  }
  void setUniform(GlObject program, std::string_view name, std::span<const float> values) override {
    // The value count goes along with the data, so the length of the span matters: a caller passes
    // exactly as many floats as the uniform takes.
    lb_gl_uniform(m_id, program, LB_TEXT(name), values.data(), static_cast<int>(values.size()));
  }
  void setUniformInt(GlObject program, std::string_view name, int value) override {
    lb_gl_uniform_int(m_id, program, LB_TEXT(name), value);
  }
  void bindTexture(int unit, GlObject texture) override { lb_gl_bind_texture(m_id, unit, texture); }
  void drawTriangleStrip(int first, int count) override { lb_gl_draw_strip(m_id, first, count); }
  std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) override {
    return takeBytes(lb_gl_read_pixels(m_id, x, y, width, height));
  }

  // The number is the kind of watcher: 0 for loss, 1 for restore. It is unrelated to the number in
  // forceLoss and forceRestore, where 1 loses the context and 0 restores it.
  Registration onLost(std::function<void()> callback) override { return watch(0, std::move(callback)); }
  Registration onRestored(std::function<void()> callback) override { return watch(1, std::move(callback)); }
  bool forceLoss() override { return lb_gl_force(m_id, 1) != 0; }
  bool forceRestore() override { return lb_gl_force(m_id, 0) != 0; }

 private:
  // One watcher of each kind per context: a new one replaces the last.
  Registration watch(int which, std::function<void()> callback) {
    std::uint32_t id = Callbacks::instance().add([callback = std::move(callback)](Completion&) { callback(); }, false);
    // Remembered so that the destructor can remove the entry if the context goes before its
    // registration.
    m_callbacks.push_back(id);
    lb_gl_watch(m_id, which, id);
    // The closure uses this, so the registration has to end while the context still exists.
    // Passing 0 clears the watcher on the page before its callback entry disappears.
    return Registration([this, which, id] {
      lb_gl_watch(m_id, which, 0);
      Callbacks::instance().remove(id);
      std::erase(m_callbacks, id);
    });
  }

  std::uint32_t m_id;
  // Ids of the loss and restore callbacks whose registrations are still active.
  std::vector<std::uint32_t> m_callbacks;
};

class WebCanvas2D final : public Canvas2D {
 public:
  explicit WebCanvas2D(std::uint32_t id) : m_id(id) {}
  ~WebCanvas2D() override { lb_c2d_destroy(m_id); }

  void clear() override { lb_c2d_clear(m_id); }
  void setTransform(double a, double b, double c, double d, double e, double f) override {
    lb_c2d_transform(m_id, a, b, c, d, e, f);
  }
  void setCompositing(std::string_view operation) override { lb_c2d_compositing(m_id, LB_TEXT(operation)); }
  void fillRect(double x, double y, double width, double height, std::string_view colour) override {
    lb_c2d_fill_rect(m_id, x, y, width, height, LB_TEXT(colour));
  }
  void drawElement(NodeId source, double x, double y, double width, double height) override {
    lb_c2d_draw(m_id, source, x, y, width, height);
  }
  std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) override {
    return takeBytes(lb_c2d_read_pixels(m_id, x, y, width, height));
  }
  void drawElementPart(NodeId source, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
                       double dh) override {
    lb_c2d_draw_part(m_id, source, sx, sy, sw, sh, dx, dy, dw, dh);
  }
  std::optional<std::string> encode(std::string_view type, double quality) override {
    // The result is optional, so callers must handle an encoding that yields no text.
    return takeString(lb_c2d_encode(m_id, LB_TEXT(type), quality));
  }

 private:
  std::uint32_t m_id;
};

}  // namespace

std::unique_ptr<GlContext> WebGraphics::webgl(NodeId canvas, const GlContextOptions& options) {
  // These bits are separate from the texture flags: alpha with antialias gives 1 + 4 = 5.
  int flags = (options.alpha ? 1 : 0) | (options.premultipliedAlpha ? 2 : 0) | (options.antialias ? 4 : 0) |
              (options.preserveDrawingBuffer ? 8 : 0);
  std::uint32_t id = lb_gl_create(canvas, flags);
  // A zero id means no context was made. Returning null here keeps a wrapper, and its destructor's
  // page call, from ever existing for it.
  if (!id) return nullptr;
  return std::make_unique<WebGlContext>(id);
}

std::unique_ptr<Canvas2D> WebGraphics::canvas2d(NodeId canvas) {
  std::uint32_t id = lb_c2d_create(canvas);
  if (!id) return nullptr;
  return std::make_unique<WebCanvas2D>(id);
}

// --- video frames ---

void WebVideoFrames::setPlaybackRate(NodeId video, double rate) { lb_video_rate(video, rate); }
bool WebVideoFrames::hasVideoFrameCallback() { return lb_video_frame_supported() != 0; }

Registration WebVideoFrames::onVideoFrame(NodeId video, std::function<void(const VideoFrame&)> callback) {
  std::uint32_t id = Callbacks::instance().add(
      [callback = std::move(callback)](Completion& completion) {
        // Both values are frame data here: status is passed on as part of the VideoFrame and is
        // not checked as an outcome.
        callback(VideoFrame{completion.number, completion.status});
      },
      false);
  // When the page refuses the watcher, the entry is removed at once and an empty registration
  // returned, so the callback will not run.
  if (!lb_video_frames(video, id)) {
    Callbacks::instance().remove(id);
    return {};
  }
  return Registration([id] {
    // The same call ends the page watchers in web_page.cpp, so these ids share one stop function.
    lb_page_unwatch(id);
    Callbacks::instance().remove(id);
  });
}

}  // namespace lanternby::web
