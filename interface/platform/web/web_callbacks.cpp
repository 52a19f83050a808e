/*
 * Turns the buffers and ids that JS passes into C++ strings, vectors and callback runs. The take
 * functions read a length or count prefix, copy that many items and free the buffer, so a buffer
 * can be taken only once. lb_web_complete takes both its strings first, then has the one shared
 * registry run the callback added under the id; an id no longer in the table is ignored, with its
 * buffers already freed.
 */
#include "web_callbacks.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "web_bindings.h"

namespace lanternby::web {

std::optional<std::string> takeString(char* buffer) {
  if (!buffer) return std::nullopt;
  std::uint32_t length;
  std::memcpy(&length, buffer, sizeof length);
  std::string text(buffer + 4, length);
  std::free(buffer);
  return text;
}

std::vector<std::uint8_t> takeBytes(char* buffer) {
  if (!buffer) return {};
  std::uint32_t length;
  std::memcpy(&length, buffer, sizeof length);
  std::vector<std::uint8_t> bytes(buffer + 4, buffer + 4 + length);
  std::free(buffer);
  return bytes;
}

std::vector<std::uint32_t> takeIds(std::uint32_t* buffer) {
  if (!buffer) return {};
  std::vector<std::uint32_t> ids(buffer + 1, buffer + 1 + buffer[0]);
  std::free(buffer);
  return ids;
}

Callbacks& Callbacks::instance() {
  static Callbacks callbacks;
  return callbacks;
}

std::uint32_t Callbacks::add(Callback callback, bool once) {
  std::uint32_t id = m_next++;
  // Skips 0 when the counter wraps after 4294967295, so 0 can stand for no callback.
  if (m_next == 0) m_next = 1;
  m_entries.emplace(id, Entry{std::make_shared<Callback>(std::move(callback)), once});
  return id;
}

void Callbacks::remove(std::uint32_t id) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) return;
  auto keep = std::move(it->second.callback);  // destroyed after the table is consistent
  m_entries.erase(it);
}

void Callbacks::complete(std::uint32_t id, Completion& completion) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) return;  // cancelled meanwhile
  // A second reference: the callback may remove its own entry while it runs, which would otherwise
  // destroy it in mid-call.
  std::shared_ptr<Callback> callback = it->second.callback;
  if (it->second.once) m_entries.erase(it);
  (*callback)(completion);
}

}  // namespace lanternby::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void* lb_web_alloc(std::size_t size) { return std::malloc(size); }

EMSCRIPTEN_KEEPALIVE void lb_web_complete(std::uint32_t id, int status, double number, char* a, char* b) {
  lanternby::web::Completion completion{status, number, lanternby::web::takeString(a), lanternby::web::takeString(b)};
  lanternby::web::Callbacks::instance().complete(id, completion);
}

}  // extern "C"
