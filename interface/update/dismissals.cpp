/*
 * Builds the storage keys and keeps a dismissal as a whole number of milliseconds in text.
 */
#include "dismissals.h"

#include <charconv>
#include <cmath>

namespace lanternby::update {

std::string nativeDismissalKey(std::string_view version) {
  return "lanternby:update-dismissed:" + std::string(version);
}

std::string webDismissalKey(std::string_view buildId) {
  return "lanternby:web-update-dismissed:" + std::string(buildId);
}

std::string webReloadKey(std::string_view buildId) {
  return "lanternby:web-update-reloaded:" + std::string(buildId);
}

void dismiss(KeyValueStore& storage, const std::string& key, double nowMs) {
  storage.set(key, std::to_string(static_cast<long long>(std::floor(nowMs))));
}

bool dismissedRecently(KeyValueStore& storage, const std::string& key, double nowMs) {
  auto stored = storage.get(key);
  if (!stored) return false;
  long long at = 0;
  auto [end, error] = std::from_chars(stored->data(), stored->data() + stored->size(), at);
  // The whole text must be a number: "12x" counts as not dismissed.
  if (error != std::errc() || end != stored->data() + stored->size()) return false;
  double age = nowMs - static_cast<double>(at);
  // A negative age, after the clock was set back, does not silence the card, nor does an age of
  // exactly one hour.
  return age >= 0 && age < kDismissalMs;
}

}  // namespace lanternby::update
