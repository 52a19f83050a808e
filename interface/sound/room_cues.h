// When the room makes a sound: someone else sits down ("settle"), someone else speaks to the room
// ("message"), someone greets the room or the person ("forYou").
#pragma once

#include <optional>
#include <string>

#include "sound_player.h"

namespace lanternby::sound {

class RoomCues {
 public:
  explicit RoomCues(Platform& platform, SoundPlayer::AudioFactory makeAudio = {})
      : m_player(platform, std::move(makeAudio)) {}

  void receiveSeat(const std::string& personId, const std::optional<std::string>& ownId);
  void receiveMessage(const std::string& senderId, const std::optional<std::string>& ownId);
  // A reaction of kind from sender, addressed to recipient (none: the whole room).
  void receiveReaction(const std::string& senderId, const std::optional<std::string>& recipientId,
                       const std::string& kind, const std::optional<std::string>& ownId);

 private:
  SoundPlayer m_player;
};

}  // namespace lanternby::sound
