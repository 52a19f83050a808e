// What Lately remembers: gestures sent to the user or to the room, and the room's messages, with
// the keys that mark them unseen and their stored form.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "interface/core/presence/records.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::social {

struct LatelyGesture {
  std::string kind;
  std::string from;
  bool personal = false;  // addressed to the user; false for a gesture to the room
  double at = 0;          // local clock
  double rememberedAt = 0;
  std::optional<std::string> fromId = {};
  std::optional<std::string> avatarUrl = {};  // personal entries only
  bool operator==(const LatelyGesture&) const = default;
};

struct LatelyMessage {
  std::string id;
  std::string fromId;
  std::string from;
  std::string text;
  bool mine = false;
  double at = 0;
  double rememberedAt = 0;
  presence::Occupant person;  // the sender as they were, to open their profile or report them later
  std::optional<std::string> avatarUrl = {};
  bool operator==(const LatelyMessage&) const = default;
};

using LatelyEntry = std::variant<LatelyGesture, LatelyMessage>;

// "message:{id}" or "gesture:{at}:{fromId}:{kind}:{from}".
std::string latelyKey(const LatelyEntry& entry);
double latelyAt(const LatelyEntry& entry);
double latelyRememberedAt(const LatelyEntry& entry);
const std::string* latelyFromId(const LatelyEntry& entry);
bool isLatelyMessage(const LatelyEntry& entry);

Json latelyEntryToJson(const LatelyEntry& entry);
// A stored entry, checked field by field against now; nothing when it breaks a rule.
std::optional<LatelyEntry> latelyEntryFromJson(const Json& value, double now);

}  // namespace lanternby::social
