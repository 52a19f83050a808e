/*
 * Maps each presence state to its wire name and back; parsing is exact and case-sensitive, and a
 * value outside the enum is written as "here".
 */
#include "common/presence_state.h"

namespace lanternby {

std::string_view presenceStateName(PresenceState state) {
  switch (state) {
    case PresenceState::Pause:
      return "pause";
    case PresenceState::Away:
      return "away";
    case PresenceState::Here:
      break;
  }
  return "here";
}

std::optional<PresenceState> parsePresenceState(std::string_view name) {
  if (name == "here") return PresenceState::Here;
  if (name == "pause") return PresenceState::Pause;
  if (name == "away") return PresenceState::Away;
  return std::nullopt;
}

}  // namespace lanternby
