// The gestures people send each other in a room: their table (labels, the phrases Lately shows,
// glyphs), the timings of marks, flights and cooldowns, and the cooldown book a room keeps.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interface/core/presence/records.h"

namespace lanternby::social {

struct GestureRow {
  std::string_view kind;                    // "hello", as it travels
  std::string_view label;                   // button text: "say hi"
  std::string_view toYou;                   // received by you: "said hi to you"
  std::optional<std::string_view> toRoom;   // sent to the room: "said hi to the room"
  std::span<const std::string_view> glyph;  // paths on a 24 by 24 view box
};

// The gestures one person sends another, in the order the card lists them.
inline constexpr std::array<std::string_view, 3> kGestureOrder = {"hello", "love", "keep"};

// Nothing for a kind that is not a gesture.
const GestureRow* gestureRow(std::string_view kind);
// Position in kGestureOrder; kinds outside it (bye) sort after.
int gestureRank(std::string_view kind);
// What Lately says after the sender's name.
std::string_view gesturePhrase(const GestureRow& row, bool personal);

namespace gesture_timing {
inline constexpr double kHoldMs = 3000;
inline constexpr double kFadeMs = 1500;
inline constexpr double kMarkScale = 0.54;
inline constexpr double kWideBoost = 1.28;
inline constexpr double kCooldownMs = 60000;
inline constexpr double kRoomCooldownMs = 15000;
inline constexpr double kFlightMs = 1900;
inline constexpr double kFlightArc = 0.13;
inline constexpr std::size_t kLatelyMax = 100;
inline constexpr double kLatelyRetentionMs = 3600000;
}  // namespace gesture_timing

// The cooldowns a room view keeps: one per person and gesture kind, the room greeting and the move.
// A window counts only while its end is later than `now` (the service clock).
class GestureCooldowns {
 public:
  void set(const std::string& personId, std::string_view kind, presence::CooldownWindow window);
  std::optional<presence::CooldownWindow> active(const std::string& personId, std::string_view kind, double now) const;
  // Drops the windows that ended.
  void purge(double now);
  // Drops every window of gestures sent to the person.
  void forget(const std::string& personId);
  // Replaces every gesture window by those a welcome carries: the room "hello" becomes the room
  // greeting, directed ones go under their person, other room windows are ignored.
  void restore(const std::vector<presence::ReactionCooldown>& reactions);
  std::optional<presence::CooldownWindow> roomGreeting(double now) const;
  void setRoomGreeting(std::optional<presence::CooldownWindow> window) { m_roomGreeting = window; }
  std::optional<presence::CooldownWindow> move(double now) const;
  void setMove(std::optional<presence::CooldownWindow> window) { m_move = window; }
  std::size_t size() const { return m_byPerson.size(); }

 private:
  static std::string key(const std::string& personId, std::string_view kind);
  std::map<std::string, presence::CooldownWindow> m_byPerson;  // "{person id}|{kind}"
  std::optional<presence::CooldownWindow> m_roomGreeting;
  std::optional<presence::CooldownWindow> m_move;
};

}  // namespace lanternby::social
