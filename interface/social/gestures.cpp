/*
 * Keeps the table of gestures with their wording and icon paths, and the record of gestures still
 * cooling down. The time is passed in by the caller, and a window counts as over once until <=
 * now, so an expired entry reads as absent even before purge() drops it. Windows toward one person
 * share a map keyed by person and kind, while the room greeting and the move have fields of their
 * own.
 */
#include "gestures.h"

#include <algorithm>

namespace lanternby::social {

namespace {

constexpr std::string_view kOpenHand[] = {"M9 11.5V5.2a1.4 1.4 0 0 1 2.8 0v5.6",
                                          "M11.8 10.8V4.2a1.4 1.4 0 0 1 2.8 0v6.6",
                                          "M14.6 10.8V5.4a1.4 1.4 0 0 1 2.8 0v5.4",
                                          "M17.4 11.4V7.4a1.4 1.4 0 0 1 2.8 0v7.2c0 3.4-2.6 6.2-6 6.2h-1.6c-1.6 "
                                          "0-3-.7-4-1.9L3.4 14a1.4 1.4 0 0 1 2-1.9l3.6 3"};
constexpr std::string_view kHeart[] = {
    "M12 20.4S3.4 15.2 3.4 9.5A4.6 4.6 0 0 1 12 7.1a4.6 4.6 0 0 1 8.6 2.4c0 5.7-8.6 10.9-8.6 10.9Z"};
constexpr std::string_view kFlame[] = {
    "M12 21.4c3.4 0 6.1-2.6 6.1-5.9 0-4.6-4.3-6.2-3.6-11.2-2 .8-4.1 3.1-4.1 5.6 0 1.6.6 2.4.6 3.2 0 1-.8 1.8-1.8 "
    "1.8s-1.7-.8-1.7-2c0-.4.1-.9.2-1.2a6.7 6.7 0 0 0-1.8 4.4c0 3 2.7 5.3 6.1 5.3Z"};

// An empty fourth column means the gesture has no wording for the room. The order of rows does not
// set the order on screen; gestureRank() takes that from kGestureOrder.
const GestureRow kRows[] = {
    {"hello", "say hi", "said hi to you", "said hi to the room", kOpenHand},
    {"love", "love what you're doing", "loved what you're doing", std::nullopt, kHeart},
    {"keep", "keep going", "cheered you on", std::nullopt, kFlame},
    {"bye", "say bye", "said bye", "said bye to the room", kOpenHand},
};

}  // namespace

// The pointer leads into the static table, so it stays valid; an unknown kind gives null and
// callers must check.
const GestureRow* gestureRow(std::string_view kind) {
  for (const GestureRow& row : kRows)
    if (row.kind == kind) return &row;
  return nullptr;
}

// An unknown kind ranks one past the last known one, so it sorts to the end.
int gestureRank(std::string_view kind) {
  auto found = std::find(kGestureOrder.begin(), kGestureOrder.end(), kind);
  return static_cast<int>(found - kGestureOrder.begin());
}

std::string_view gesturePhrase(const GestureRow& row, bool personal) {
  // A gesture without room wording falls back to the personal phrase even when it was not
  // personal.
  if (!personal && row.toRoom) return *row.toRoom;
  return row.toYou;
}

std::string GestureCooldowns::key(const std::string& personId, std::string_view kind) {
  return personId + "|" + std::string(kind);
}

void GestureCooldowns::set(const std::string& personId, std::string_view kind, presence::CooldownWindow window) {
  m_byPerson[key(personId, kind)] = window;
}

std::optional<presence::CooldownWindow> GestureCooldowns::active(const std::string& personId, std::string_view kind,
                                                                 double now) const {
  auto found = m_byPerson.find(key(personId, kind));
  if (found == m_byPerson.end() || found->second.until <= now) return std::nullopt;
  return found->second;
}

void GestureCooldowns::purge(double now) {
  std::erase_if(m_byPerson, [now](const auto& entry) { return entry.second.until <= now; });
}

void GestureCooldowns::forget(const std::string& personId) {
  // The bar belongs to the prefix: without it, forgetting "ann" would also drop the entries of
  // "anna".
  std::string prefix = personId + "|";
  std::erase_if(m_byPerson, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
}

// Replaces the person windows and the room greeting as a whole and leaves the move window as it
// was.
void GestureCooldowns::restore(const std::vector<presence::ReactionCooldown>& reactions) {
  m_byPerson.clear();
  m_roomGreeting.reset();
  for (const presence::ReactionCooldown& entry : reactions) {
    presence::CooldownWindow window{entry.startedAt, entry.until};
    if (!entry.to) {
      // Of the entries without a receiver, just "hello" is kept; other kinds are dropped.
      if (entry.kind == "hello") m_roomGreeting = window;
    } else {
      set(*entry.to, entry.kind, window);
    }
  }
}

std::optional<presence::CooldownWindow> GestureCooldowns::roomGreeting(double now) const {
  if (!m_roomGreeting || m_roomGreeting->until <= now) return std::nullopt;
  return m_roomGreeting;
}

std::optional<presence::CooldownWindow> GestureCooldowns::move(double now) const {
  if (!m_move || m_move->until <= now) return std::nullopt;
  return m_move;
}

}  // namespace lanternby::social
