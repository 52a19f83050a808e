/*
 * Models WebGL contexts, 2D canvases and video frame callbacks without rendering: calls are
 * checked against simple rules and recorded for tests. FakeGraphics hands out contexts, and each
 * enters itself in the owner's list of plain pointers when built and leaves it when destroyed, so
 * the owner must outlive them. GL objects are ids in one map, tagged by kind. While a context is
 * lost, creation, uploads and draws have no effect, and restoring it empties the map, so callers
 * must build their objects again.
 */
#include "fake_graphics.h"

#include <algorithm>
#include <cmath>

namespace lanternby {

// --- FakeGlContext ---

FakeGlContext::FakeGlContext(FakeGraphics& owner, NodeId canvas, GlContextOptions options)
    : m_owner(owner), m_canvas(canvas), m_options(options) {
  m_owner.m_gl.push_back(this);
}

FakeGlContext::~FakeGlContext() { std::erase(m_owner.m_gl, this); }

FakeGlContext::Object* FakeGlContext::find(GlObject object, Object::Kind kind) {
  auto it = m_objects.find(object);
  // The kind must match too: a buffer id passed where a program is expected gives null, just like
  // an unknown id.
  return it != m_objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

Result<GlObject> FakeGlContext::createProgram(std::string_view vertexSource, std::string_view fragmentSource) {
  if (m_lost) return makeError("context-lost");
  if (m_owner.m_programError) return makeError(*m_owner.m_programError);
  // Nothing is compiled. A source passes if it mentions the built-in output its stage writes, and
  // the vertex source is checked first, so its error wins when both are bad.
  if (vertexSource.find("gl_Position") == std::string_view::npos) return makeError("vertex-shader-failed");
  if (fragmentSource.find("gl_FragColor") == std::string_view::npos) return makeError("fragment-shader-failed");
  GlObject id = m_next++;
  m_objects.emplace(id, Object{Object::Kind::Program, {}, 0, {}});
  return id;
}

GlObject FakeGlContext::createBuffer(std::span<const float>) {
  if (m_lost) return 0;
  GlObject id = m_next++;
  m_objects.emplace(id, Object{Object::Kind::Buffer, {}, 0, {}});
  return id;
}

GlObject FakeGlContext::createTexture(const GlTextureOptions& options) {
  if (m_lost) return 0;
  GlObject id = m_next++;
  m_objects.emplace(id, Object{Object::Kind::Texture, options, 0, {}});
  return id;
}

bool FakeGlContext::uploadElement(GlObject texture, NodeId source) {
  Object* object = m_lost ? nullptr : find(texture, Object::Kind::Texture);
  if (!object || !m_owner.hasPicture(source)) return false;
  ++object->uploads;
  return true;
}

bool FakeGlContext::uploadPixels(GlObject texture, int width, int height, std::span<const std::uint8_t> rgba) {
  Object* object = m_lost ? nullptr : find(texture, Object::Kind::Texture);
  // RGBA takes four bytes a pixel, so a 2 by 3 upload needs exactly 24 bytes. A refused upload
  // leaves the count unchanged.
  if (!object || width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width * height * 4)) return false;
  ++object->uploads;
  return true;
}

void FakeGlContext::deleteObject(GlObject object) {
  m_objects.erase(object);
  // Without a current program, later draws record nothing until useProgram names a live one.
  if (m_program == object) m_program = 0;
}

void FakeGlContext::setViewport(int, int, int width, int height) {
  m_viewportWidth = width;
  m_viewportHeight = height;
}

void FakeGlContext::clear(float r, float g, float b, float a) {
  if (m_lost) return;
  m_clear[0] = r, m_clear[1] = g, m_clear[2] = b, m_clear[3] = a;
  ++m_clears;
}

void FakeGlContext::useProgram(GlObject program) {
  // An unknown id or one of another kind leaves the previous program in use.
  if (find(program, Object::Kind::Program)) m_program = program;
}

void FakeGlContext::setAttribute(GlObject, std::string_view, GlObject, int) {}

void FakeGlContext::setUniform(GlObject program, std::string_view name, std::span<const float> values) {
  // Uniforms belong to the program, not the context, so they survive a switch to another program
  // and back.
  if (Object* object = find(program, Object::Kind::Program))
    object->uniforms[std::string(name)] = std::vector<float>(values.begin(), values.end());
}

void FakeGlContext::setUniformInt(GlObject program, std::string_view name, int value) {
  if (Object* object = find(program, Object::Kind::Program))
    object->uniforms[std::string(name)] = {static_cast<float>(value)};
}

void FakeGlContext::bindTexture(int unit, GlObject texture) { m_textures[unit] = texture; }

void FakeGlContext::drawTriangleStrip(int first, int count) {
  Object* program = m_lost ? nullptr : find(m_program, Object::Kind::Program);
  if (!program) return;
  // The draw holds copies of the uniforms and bindings, so later changes do not alter what was
  // recorded.
  FakeGlDraw draw{m_program,  first, count,           m_blend,         program->uniforms,
                  m_textures, {},    m_viewportWidth, m_viewportHeight, m_scissor};
  // The upload count at this moment shows whether a texture was refreshed between two draws: 1 in
  // the first and 2 in the second means one new upload.
  for (const auto& [unit, texture] : m_textures) draw.textureUploads[texture] = uploads(texture);
  m_draws.push_back(std::move(draw));
}

std::vector<std::uint8_t> FakeGlContext::readPixels(int, int, int width, int height) {
  if (m_lost || width <= 0 || height <= 0) return {};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  // Every pixel gets the last clear colour, whatever was drawn. The index modulo 4 picks the
  // channel, and a value of 0.5 becomes 127.5, rounded to 128.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(std::lround(std::clamp(m_clear[i % 4], 0.0f, 1.0f) * 255));
  return pixels;
}

Registration FakeGlContext::onLost(std::function<void()> callback) {
  m_lostCallback = std::move(callback);
  return Registration([this] { m_lostCallback = nullptr; });
}

Registration FakeGlContext::onRestored(std::function<void()> callback) {
  m_restoredCallback = std::move(callback);
  return Registration([this] { m_restoredCallback = nullptr; });
}

bool FakeGlContext::forceLoss() {
  loseContext();
  return true;
}

bool FakeGlContext::forceRestore() {
  restoreContext();
  return true;
}

void FakeGlContext::loseContext() {
  // Losing a lost context does nothing, so the callback runs once for each loss.
  if (m_lost) return;
  m_lost = true;
  if (m_lostCallback) m_lostCallback();
}

void FakeGlContext::restoreContext() {
  if (!m_lost) return;
  m_lost = false;
  // Emptied before the callback, which can therefore create its new objects here without having
  // them wiped.
  m_objects.clear();
  m_program = 0;
  m_textures.clear();
  if (m_restoredCallback) m_restoredCallback();
}

std::optional<GlTextureOptions> FakeGlContext::textureOptions(GlObject texture) const {
  auto it = m_objects.find(texture);
  if (it == m_objects.end() || it->second.kind != Object::Kind::Texture) return std::nullopt;
  return it->second.texture;
}

int FakeGlContext::uploads(GlObject texture) const {
  auto it = m_objects.find(texture);
  return it == m_objects.end() ? 0 : it->second.uploads;
}

// --- FakeCanvas2D ---

FakeCanvas2D::FakeCanvas2D(FakeGraphics& owner, NodeId canvas) : m_owner(owner), m_canvas(canvas) {
  m_owner.m_2d.push_back(this);
}

FakeCanvas2D::~FakeCanvas2D() {
  // Handed to the owner so that a test can still read the operations after the canvas context is
  // gone.
  m_owner.m_retiredOps.insert(m_owner.m_retiredOps.end(), m_ops.begin(), m_ops.end());
  std::erase(m_owner.m_2d, this);
}

void FakeCanvas2D::drawElementPart(NodeId, double sx, double sy, double sw, double sh, double dx, double dy,
                                   double dw, double dh) {
  // Trims the six decimals of std::to_string: 12.500000 becomes 12.5 and 3.000000 becomes 3.
  auto number = [](double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  };
  m_ops.push_back({"draw-part", sx, sy, sw, sh, number(dx) + "," + number(dy) + "," + number(dw) + "," + number(dh)});
}

std::optional<std::string> FakeCanvas2D::encode(std::string_view type, double quality) {
  if (m_encodeFails) return std::nullopt;
  Dom& dom = m_owner.m_media.dom();
  // 300 by 150 is the size HTML gives a canvas without these attributes. Size and quality go into
  // the text, so a test can check both from the result.
  std::string width = dom.getAttribute(m_canvas, "width").value_or("300");
  std::string height = dom.getAttribute(m_canvas, "height").value_or("150");
  std::string q = std::to_string(quality);
  q.erase(q.find_last_not_of('0') + 1);
  return "data:" + std::string(type) + ";fake," + width + "x" + height + ";q=" + q;
}

// --- FakeGraphics ---

std::unique_ptr<GlContext> FakeGraphics::webgl(NodeId canvas, const GlContextOptions& options) {
  if (!m_webgl || !canvas) return nullptr;
  return std::make_unique<FakeGlContext>(*this, canvas, options);
}

std::unique_ptr<Canvas2D> FakeGraphics::canvas2d(NodeId canvas) {
  if (!canvas || !m_canvas2d) return nullptr;
  return std::make_unique<FakeCanvas2D>(*this, canvas);
}

void FakeGraphics::setHasPicture(NodeId element, bool has) {
  if (has)
    m_pictures.insert(element);
  else
    m_pictures.erase(element);
}

bool FakeGraphics::hasPicture(NodeId element) {
  // An element counts if the test marked it or if its media has reached ready state 2, where HTML
  // has data for the current position.
  return m_pictures.count(element) != 0 || m_media.readyState(element) >= 2;
}

FakeGlContext* FakeGraphics::glContextOf(NodeId canvas) const {
  for (FakeGlContext* context : m_gl)
    if (context->canvas() == canvas) return context;
  return nullptr;
}

FakeCanvas2D* FakeGraphics::canvasContextOf(NodeId canvas) const {
  for (FakeCanvas2D* context : m_2d)
    if (context->canvas() == canvas) return context;
  return nullptr;
}

// --- FakeVideoFrames ---

Registration FakeVideoFrames::onVideoFrame(NodeId video, std::function<void(const VideoFrame&)> callback) {
  if (!m_supported) return {};
  std::uint32_t id = m_nextWatcher++;
  m_watchers.emplace(id, Watcher{video, std::move(callback)});
  // Lets the Registration outlive this object: once the flag has expired, the removal no longer
  // touches the watchers.
  std::weak_ptr<bool> alive = m_alive;
  return Registration([this, id, alive] {
    if (!alive.expired()) m_watchers.erase(id);
  });
}

void FakeVideoFrames::presentFrame(NodeId video, double mediaTime) {
  // Counted for each video even when nobody watches, so a watcher added after three frames sees 4
  // first.
  VideoFrame frame{mediaTime, ++m_presented[video]};
  std::vector<std::uint32_t> ids;
  for (const auto& [id, watcher] : m_watchers)
    if (watcher.video == video) ids.push_back(id);
  for (std::uint32_t id : ids) {
    auto it = m_watchers.find(id);
    if (it == m_watchers.end()) continue;  // removed by an earlier callback
    // Watchers stay registered from frame to frame; the copy protects a callback that removes
    // itself while running.
    auto callback = it->second.callback;
    callback(frame);
  }
}

}  // namespace lanternby
