/*
 * Chooses the cue for each seat, message and reaction, leaving out the person's own once their id
 * is known. Until then seats and reactions stay silent, while messages still play because the
 * sender cannot be told apart.
 */
#include "room_cues.h"

namespace lanternby::sound {

void RoomCues::receiveSeat(const std::string& personId, const std::optional<std::string>& ownId) {
  if (ownId && personId != *ownId) m_player.play(Cue::Settle);
}

void RoomCues::receiveMessage(const std::string& senderId, const std::optional<std::string>& ownId) {
  if (!ownId || senderId != *ownId) m_player.play(Cue::Message);
}

void RoomCues::receiveReaction(const std::string& senderId, const std::optional<std::string>& recipientId,
                               const std::string& kind, const std::optional<std::string>& ownId) {
  if (!ownId || senderId == *ownId) return;
  bool toMe = recipientId && *recipientId == *ownId;
  bool roomHello = !recipientId && kind == "hello";
  if (toMe || roomHello) m_player.play(Cue::ForYou);
}

}  // namespace lanternby::sound
