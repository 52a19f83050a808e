// The three presence states of a seated person, as the presence channel carries them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

enum class PresenceState { Here, Pause, Away };

std::string_view presenceStateName(PresenceState state);  // "here", "pause", "away"
// Exactly one of the three names; anything else is nothing.
std::optional<PresenceState> parsePresenceState(std::string_view name);

template <class J>
std::optional<PresenceState> readPresenceState(const J& value) {
  if (!value.is_string()) return std::nullopt;
  return parsePresenceState(value.template get_ref<const std::string&>());
}

}  // namespace lanternby
