#include "presence_state.h"

namespace lanternby {

PresenceState normalisePresence(std::string_view text) {
  if (text == "pause") return PresenceState::Pause;
  if (text == "away") return PresenceState::Away;
  return PresenceState::Here;
}

PresenceState normalisePresence(const Json& value) {
  if (!value.is_string()) return PresenceState::Here;
  return normalisePresence(std::string_view(value.get_ref<const std::string&>()));
}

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

}  // namespace lanternby
