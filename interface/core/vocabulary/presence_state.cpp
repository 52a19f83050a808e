/*
 * Both overloads hand their input to a parser and substitute Here when it yields no state.
 */
#include "presence_state.h"

namespace lanternby {

PresenceState normalisePresence(std::string_view text) {
  return parsePresenceState(text).value_or(PresenceState::Here);
}

PresenceState normalisePresence(const Json& value) { return readPresenceState(value).value_or(PresenceState::Here); }

}  // namespace lanternby
