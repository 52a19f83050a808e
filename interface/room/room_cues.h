// RoomCues: the short sounds the room plays for what happens to the user: "settle" when someone
// else sits down, "message" when someone else writes to the room, "forYou" when a gesture is
// addressed to the user or someone greets the whole room. Nothing plays before the user is known
// (no welcome yet). The sounds themselves are the sound player's; the room passes it in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "interface/core/presence/server_messages.h"

namespace lanternby::room {

inline constexpr char kSettleCue[] = "settle";
inline constexpr char kMessageCue[] = "message";
inline constexpr char kForYouCue[] = "forYou";

class RoomCues {
 public:
  using Play = std::function<void(std::string_view cue)>;
  // Without a player nothing is heard, and the rules still hold.
  explicit RoomCues(Play play) : m_play(std::move(play)) {}

  // Each returns whether it played.
  bool receiveSeat(const std::string& personId, const std::string& ownId);
  bool receiveMessage(const std::string& senderId, const std::string& ownId);
  bool receiveReaction(const presence::incoming::Reacted& reaction, const std::string& ownId);

 private:
  bool play(std::string_view cue);
  Play m_play;
};

}  // namespace lanternby::room
