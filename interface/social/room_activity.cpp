/*
 * Keeps the preference as a small JSON object and passes each write to the listeners registered on
 * the same store object. Writing stores first and notifies second, and listeners get the value
 * directly, so they hear it even when the store could not keep it.
 */
#include "room_activity.h"

#include <map>
#include <memory>

#include "interface/core/vocabulary/json.h"
#include "interface/platform/listener_list.h"

namespace lanternby::social {

namespace {

// One list per store: a window has one store, a test may have several.
std::map<KeyValueStore*, std::shared_ptr<ListenerList<RoomActivity>>>& watchers() {
  static std::map<KeyValueStore*, std::shared_ptr<ListenerList<RoomActivity>>> byStore;
  return byStore;
}

// Only a real JSON false switches a field off. A missing key, or {"speech": 0}, reads as on.
bool onUnlessFalse(const Json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() || !(found->is_boolean() && !found->get<bool>());
}

}  // namespace

RoomActivity readRoomActivity(KeyValueStore& storage) {
  std::optional<std::string> stored = storage.get(kRoomActivityKey);
  if (!stored) return {};
  if (*stored == "all") return {true, true};
  if (*stored == "reactions") return {false, true};
  if (*stored == "none") return {false, false};
  std::optional<Json> value = parseJson(*stored);
  if (!value || !value->is_object()) return {};
  return {onUnlessFalse(*value, "speech"), onUnlessFalse(*value, "reactions")};
}

void writeRoomActivity(KeyValueStore& storage, RoomActivity activity) {
  storage.set(kRoomActivityKey, writeJson(Json{{"speech", activity.speech}, {"reactions", activity.reactions}}));
  auto found = watchers().find(&storage);
  if (found == watchers().end()) return;
  // Without this copy, the last listener to leave during notify would erase the map entry and
  // destroy the list while it is being walked.
  std::shared_ptr<ListenerList<RoomActivity>> list = found->second;  // a listener may unsubscribe
  list->notify(activity);
}

Registration watchRoomActivity(KeyValueStore& storage, std::function<void(RoomActivity)> listener) {
  std::shared_ptr<ListenerList<RoomActivity>>& list = watchers()[&storage];
  if (!list) list = std::make_shared<ListenerList<RoomActivity>>();
  auto inner = std::make_shared<Registration>(list->add(std::move(listener)));
  KeyValueStore* key = &storage;
  return Registration([inner, key] {
    // The listener has to leave before empty() is asked, or the last one would still be counted
    // and the entry would stay. The key is only compared, never dereferenced.
    inner->reset();
    auto found = watchers().find(key);
    if (found != watchers().end() && found->second->empty()) watchers().erase(found);
  });
}

}  // namespace lanternby::social
