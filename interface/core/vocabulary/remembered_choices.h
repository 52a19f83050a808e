// Two small choices the device remembers as plain strings: the last place entered and the last
// activity kind chosen in the seat question.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "activity.h"
#include "interface/platform/storage.h"

namespace lanternby {

inline constexpr char kLastRoomKey[] = "quor.lastRoom";
inline constexpr char kLastActivityKey[] = "quor.lastActivity";

class LastRoomStore {
 public:
  explicit LastRoomStore(KeyValueStore& storage) : m_storage(storage) {}
  std::optional<std::string> get() const;  // nothing when unset or empty
  void set(std::string_view placeId);
  void clear();

 private:
  KeyValueStore& m_storage;
};

class LastActivityStore {
 public:
  explicit LastActivityStore(KeyValueStore& storage) : m_storage(storage) {}
  std::optional<ActivityKind> get() const;  // nothing when unset or not a kind
  void set(ActivityKind kind);

 private:
  KeyValueStore& m_storage;
};

inline LastRoomStore lastRoomStore(KeyValueStore& storage) { return LastRoomStore(storage); }
inline LastActivityStore lastActivityStore(KeyValueStore& storage) { return LastActivityStore(storage); }

}  // namespace lanternby
