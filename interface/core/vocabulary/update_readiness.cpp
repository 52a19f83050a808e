/*
 * Counts named holds and publishes the result as an attribute on the document root and as a window
 * event. Taking or releasing a hold goes through changed(), which sets the attribute and then
 * dispatches the event. Watchers are listeners for that event and rebuild the state from its JSON
 * detail.
 */
#include "update_readiness.h"

#include "json.h"

namespace lanternby {

UpdateReadiness::UpdateReadiness(Dom& dom) : m_dom(dom) {}

UpdateReadinessState UpdateReadiness::state() const {
  UpdateReadinessState state;
  // Entries are erased when their count reaches zero, so a key in the map is a name still held.
  // The map's order also gives the sorted names.
  for (const auto& [name, count] : m_holds) state.blockers.push_back(name);
  state.ready = state.blockers.empty();
  return state;
}

Registration UpdateReadiness::holdUpdateBlocker(std::string_view name) {
  std::string held(name);
  ++m_holds[held];
  changed();
  // Expires together with the registry, so a hold that ends later skips the call through `this`.
  std::weak_ptr<bool> alive = m_alive;
  return Registration([this, alive, held] {
    if (!alive.expired()) release(held);
  });
}

void UpdateReadiness::release(const std::string& name) {
  auto found = m_holds.find(name);
  if (found == m_holds.end()) return;
  // With two holds on one name, the first release takes the count from 2 to 1 and the name still
  // blocks; the second erases it.
  if (--found->second <= 0) m_holds.erase(found);
  changed();
}

void UpdateReadiness::applyAttribute(const UpdateReadinessState& state) {
  m_dom.setAttribute(m_dom.documentElement(), kUpdatePromptAttribute, state.ready ? "ready" : "deferred");
}

void UpdateReadiness::changed() {
  UpdateReadinessState current = state();
  // Set before the event goes out, so a listener that reads the attribute sees the new value.
  applyAttribute(current);
  Json detail = {{"ready", current.ready}, {"blockers", current.blockers}};
  m_dom.dispatchCustomEvent(kWindowTarget, kUpdateReadinessEvent, writeJson(detail));
}

Registration UpdateReadiness::watchUpdateReadiness(std::function<void(const UpdateReadinessState&)> listener) {
  // Shared because the event handler keeps the listener while this method also calls it directly
  // below.
  auto shared = std::make_shared<std::function<void(const UpdateReadinessState&)>>(std::move(listener));
  Registration subscription = m_dom.listen(kWindowTarget, kUpdateReadinessEvent, [shared](DomEvent& event) {
    // The detail is text that other code in the window could also dispatch, so its shape is
    // checked. A detail that is not an object is ignored, and a missing "ready" reads as not
    // ready.
    std::optional<Json> detail = parseJson(event.detailJson);
    if (!detail || !detail->is_object()) return;
    UpdateReadinessState state;
    state.ready = jsonIsTrue(*detail, "ready");
    auto blockers = detail->find("blockers");
    if (blockers != detail->end() && blockers->is_array())
      for (const Json& name : *blockers)
        if (name.is_string()) state.blockers.push_back(name.get<std::string>());
    (*shared)(state);
  });
  // The first call is made directly, not through an event, so existing watchers are not called
  // again. The attribute is set here as well because the constructor does not set it.
  UpdateReadinessState current = state();
  applyAttribute(current);
  (*shared)(current);
  return subscription;
}

}  // namespace lanternby
