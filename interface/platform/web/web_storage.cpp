/*
 * Passes storage and randomness calls to the browser bindings, turning integer flags into bool and
 * returned text into owned strings. A missing key comes back as nullopt, distinct from a stored
 * empty string.
 */
#include "web_storage.h"

#include "web_bindings.h"

namespace lanternby::web {

bool WebStorage::available() { return lb_storage_available() != 0; }
std::optional<std::string> WebStorage::get(std::string_view key) { return takeString(lb_storage_get(LB_TEXT(key))); }
bool WebStorage::set(std::string_view key, std::string_view value) {
  return lb_storage_set(LB_TEXT(key), LB_TEXT(value)) != 0;
}
void WebStorage::remove(std::string_view key) { lb_storage_remove(LB_TEXT(key)); }

double WebRandom::next01() { return lb_random(); }
void WebRandom::fill(std::span<std::uint8_t> bytes) {
  // An empty span may have a null data pointer, so it makes no call.
  if (!bytes.empty()) lb_random_fill(bytes.data(), static_cast<int>(bytes.size()));
}
bool WebRandom::canUuid() { return lb_random_has_uuid() != 0; }
std::string WebRandom::uuidV4() { return canUuid() ? takeText(lb_random_uuid()) : std::string(); }

}  // namespace lanternby::web
