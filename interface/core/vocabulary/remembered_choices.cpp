/*
 * Keeps each choice as one string entry in the store and checks it when it is read, not when it is
 * written.
 */
#include "remembered_choices.h"

namespace lanternby {

std::optional<std::string> LastRoomStore::get() const {
  std::optional<std::string> stored = m_storage.get(kLastRoomKey);
  // An empty entry counts as unset, so callers never receive an empty place id.
  if (!stored || stored->empty()) return std::nullopt;
  return stored;
}

void LastRoomStore::set(std::string_view placeId) { m_storage.set(kLastRoomKey, placeId); }

void LastRoomStore::clear() { m_storage.remove(kLastRoomKey); }

std::optional<ActivityKind> LastActivityStore::get() const {
  std::optional<std::string> stored = m_storage.get(kLastActivityKey);
  // Stored text that is not a known kind also ends up as nothing, through the parser.
  return stored ? parseActivityKind(*stored) : std::nullopt;
}

void LastActivityStore::set(ActivityKind kind) { m_storage.set(kLastActivityKey, activityKindName(kind)); }

}  // namespace lanternby
