/*
 * Keeps the pages' subscriptions in one list and tells which of them an event reaches. It runs no
 * script itself: the lookups return copies in order of subscription, which the caller delivers and
 * which stay valid if the list changes meanwhile.
 */
#include "event_hub.h"

#include <algorithm>
#include <cctype>

namespace lanternby::host {

bool isValidEventName(std::string_view name) {
  // all_of is true for an empty name, so that is refused first; isalnum is undefined for a
  // negative char, hence the cast.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::uint64_t EventHub::listen(std::string windowLabel, std::string event, std::optional<std::string> target,
                               std::int64_t handler) {
  std::uint64_t id = m_nextEventId++;
  m_subscriptions.push_back({std::move(windowLabel), std::move(event), std::move(target), handler, id});
  return id;
}

void EventHub::unlisten(std::string_view windowLabel, std::string_view event, std::uint64_t eventId) {
  // All three must match: an id given with another window's label removes nothing, and an unknown
  // one is no error.
  std::erase_if(m_subscriptions, [&](const Subscription& s) {
    return s.windowLabel == windowLabel && s.event == event && s.eventId == eventId;
  });
}

void EventHub::forgetWindow(std::string_view windowLabel) {
  std::erase_if(m_subscriptions, [&](const Subscription& s) { return s.windowLabel == windowLabel; });
}

std::vector<EventHub::Delivery> EventHub::deliveriesToAll(std::string_view event) const {
  std::vector<Delivery> deliveries;
  for (auto& s : m_subscriptions) {
    // The subscription's own target is not consulted, so an event for every window also reaches
    // those bound to one label.
    if (s.event == event) deliveries.push_back({s.windowLabel, s.handler, s.eventId});
  }
  return deliveries;
}

std::vector<EventHub::Delivery> EventHub::deliveriesTo(std::string_view target, std::string_view event) const {
  std::vector<Delivery> deliveries;
  for (auto& s : m_subscriptions) {
    if (s.event == event && (!s.target || *s.target == target))
      deliveries.push_back({s.windowLabel, s.handler, s.eventId});
  }
  return deliveries;
}

}  // namespace lanternby::host
