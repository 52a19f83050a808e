/*
 * Writes gestures and messages as JSON and reads them back, and derives the key, times and sender
 * the store works with. Writing leaves absent optional values out. Reading checks types, lengths
 * and age: a missing required value refuses the whole entry, while a bad optional one is only
 * dropped. The sender of a message is stored without id and name, which are taken from the entry
 * around it when it is read.
 */
#include "lately_entries.h"

#include <cmath>

#include "gestures.h"
#include "interface/core/ui/css_number.h"
#include "common/text.h"

namespace lanternby::social {

namespace {

// Lets a stored time lie up to five minutes ahead of now, so a small step back of the clock does
// not cost the entry.
constexpr double kFutureSlackMs = 300000;

// Trimmed and cut to limit code points; nothing when absent, not text or empty.
std::optional<std::string> field(const Json& object, const char* key, std::size_t limit) {
  std::optional<std::string> value = jsonText(object, key);
  if (!value) return std::nullopt;
  // Trimming comes first, so leading blanks do not use up the limit and a text of blanks alone
  // counts as absent.
  std::string cut = text::firstCodePoints(text::trim(*value), limit);
  if (cut.empty()) return std::nullopt;
  return cut;
}

std::optional<double> number(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

Json personToJson(const presence::Occupant& person) {
  Json out{{"seatId", person.seatId}, {"since", person.since}, {"activity", activityToJson(person.activity)}};
  if (person.zone) out["zone"] = *person.zone;
  if (person.place) out["place"] = *person.place;
  if (person.origin) out["origin"] = *person.origin;
  if (person.avatarUrl) out["avatarUrl"] = *person.avatarUrl;
  return out;
}

// seatId, since and an activity that parses are required; zone, place, origin and avatarUrl become
// nothing when they fail their check.
std::optional<presence::Occupant> personFromJson(const Json& value, const std::string& id, const std::string& name) {
  if (!value.is_object()) return std::nullopt;
  presence::Occupant person;
  person.id = id;
  person.name = name;
  std::optional<std::string> seat = field(value, "seatId", 80);
  std::optional<double> since = number(value, "since");
  auto activity = value.find("activity");
  if (!seat || !since || activity == value.end()) return std::nullopt;
  std::optional<Activity> parsed = parseActivity(*activity);
  if (!parsed) return std::nullopt;
  person.seatId = *seat;
  person.since = *since;
  person.activity = *parsed;
  person.zone = field(value, "zone", 100);
  person.place = field(value, "place", 80);
  person.origin = field(value, "origin", 2);
  person.avatarUrl = field(value, "avatarUrl", 2048);
  return person;
}

}  // namespace

// These keys are also stored as the unseen list and compared with freshly built ones on restore,
// so a change of format loses the marks of stored entries. Two gestures of the same kind, sender
// and time share one key.
std::string latelyKey(const LatelyEntry& entry) {
  if (const auto* message = std::get_if<LatelyMessage>(&entry)) return "message:" + message->id;
  const auto& gesture = std::get<LatelyGesture>(entry);
  return "gesture:" + ui::cssNumber(gesture.at) + ":" + gesture.fromId.value_or("") + ":" + gesture.kind + ":" +
         gesture.from;
}

double latelyAt(const LatelyEntry& entry) {
  return std::visit([](const auto& e) { return e.at; }, entry);
}

double latelyRememberedAt(const LatelyEntry& entry) {
  return std::visit([](const auto& e) { return e.rememberedAt; }, entry);
}

// The pointer reaches into the entry, so it holds only while that entry lives and stays in place.
// Null stands for a gesture without a sender id.
const std::string* latelyFromId(const LatelyEntry& entry) {
  if (const auto* message = std::get_if<LatelyMessage>(&entry)) return &message->fromId;
  const auto& gesture = std::get<LatelyGesture>(entry);
  return gesture.fromId ? &*gesture.fromId : nullptr;
}

bool isLatelyMessage(const LatelyEntry& entry) { return std::holds_alternative<LatelyMessage>(entry); }

Json latelyEntryToJson(const LatelyEntry& entry) {
  if (const auto* message = std::get_if<LatelyMessage>(&entry)) {
    Json out{{"type", "message"},
             {"id", message->id},
             {"fromId", message->fromId},
             {"from", message->from},
             {"text", message->text},
             {"mine", message->mine},
             {"at", message->at},
             {"rememberedAt", message->rememberedAt},
             {"person", personToJson(message->person)}};
    if (message->avatarUrl) out["avatarUrl"] = *message->avatarUrl;
    return out;
  }
  // A gesture carries no type: the reader takes an object not marked "message" for a gesture.
  const auto& gesture = std::get<LatelyGesture>(entry);
  Json out{{"kind", gesture.kind},
           {"from", gesture.from},
           {"personal", gesture.personal},
           {"at", gesture.at},
           {"rememberedAt", gesture.rememberedAt}};
  if (gesture.fromId) out["fromId"] = *gesture.fromId;
  if (gesture.avatarUrl) out["avatarUrl"] = *gesture.avatarUrl;
  return out;
}

std::optional<LatelyEntry> latelyEntryFromJson(const Json& value, double now) {
  if (!value.is_object()) return std::nullopt;
  std::optional<double> at = number(value, "at");
  if (!at) return std::nullopt;
  double remembered = *at;
  if (value.contains("rememberedAt")) {
    std::optional<double> stored = number(value, "rememberedAt");
    if (!stored) return std::nullopt;
    remembered = *stored;
  }
  // An entry without rememberedAt is aged by its at. With now at 10000000, a time of 6400000 is
  // refused and 6400001 kept; at the other end 10300000 is kept and 10300001 refused.
  if (remembered <= now - gesture_timing::kLatelyRetentionMs || remembered > now + kFutureSlackMs) return std::nullopt;
  std::optional<std::string> from = field(value, "from", 80);
  if (!from) return std::nullopt;
  std::optional<std::string> fromId = field(value, "fromId", 128);
  std::optional<std::string> avatarUrl = field(value, "avatarUrl", 2048);

  if (jsonText(value, "type") == "message") {
    std::optional<std::string> id = field(value, "id", 128);
    std::optional<std::string> text = field(value, "text", 200);
    auto person = value.find("person");
    if (!id || !text || !fromId || person == value.end()) return std::nullopt;
    std::optional<presence::Occupant> sender = personFromJson(*person, *fromId, *from);
    if (!sender) return std::nullopt;
    return LatelyMessage{*id, *fromId, *from, *text, jsonIsTrue(value, "mine"), *at, remembered, *sender, avatarUrl};
  }
  std::optional<std::string> kind = field(value, "kind", 20);
  // A kind without a row in the gesture table is refused, so a gesture that passes has a row to be
  // shown with.
  if (!kind || !gestureRow(*kind)) return std::nullopt;
  bool personal = jsonIsTrue(value, "personal");
  return LatelyGesture{*kind, *from, personal, *at, remembered, fromId, personal ? avatarUrl : std::nullopt};
}

}  // namespace lanternby::social
