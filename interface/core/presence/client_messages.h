// Messages from the interface to the presence service, each written as one JSON text frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records.h"

namespace lanternby::presence::outgoing {

inline constexpr int kProtocolVersion = 1;

enum class PageExitKind { Update, Close };
std::string_view pageExitKindName(PageExitKind kind);  // "update", "close"

std::string authenticate(std::string_view accessToken, std::string_view clientVersion);
std::string hello(std::string_view roomId, std::string_view zone);
std::string watchLobby();
std::string sit(std::string_view seatId, const Activity& activity, PresenceState presence);
std::string move(std::string_view seatId);
std::string activity(const Activity& activity);
std::string presence(PresenceState state);
std::string watching(const std::optional<Watching>& watching);                   // nothing: null, the screen closed
std::string react(const std::optional<std::string>& to, std::string_view kind);  // to nothing: the room
std::string roomMessage(std::string_view text);
std::string stand();
std::string pageExit(PageExitKind kind);
std::string pageResume();

}  // namespace lanternby::presence::outgoing
