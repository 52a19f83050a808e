/*
 * Compares ids to decide whether an arrival, message or gesture deserves a sound; a rule that
 * holds ends in play(), the others return false.
 */
#include "room_cues.h"

namespace lanternby::room {

bool RoomCues::play(std::string_view cue) {
  if (m_play) m_play(cue);
  return true;
}

bool RoomCues::receiveSeat(const std::string& personId, const std::string& ownId) {
  if (ownId.empty() || personId == ownId) return false;
  return play(kSettleCue);
}

bool RoomCues::receiveMessage(const std::string& senderId, const std::string& ownId) {
  if (senderId == ownId) return false;
  return play(kMessageCue);
}

bool RoomCues::receiveReaction(const presence::incoming::Reacted& reaction, const std::string& ownId) {
  if (ownId.empty() || reaction.fromId == ownId) return false;
  bool toMe = reaction.to && *reaction.to == ownId;
  // A greeting counts only without a recipient: "hello" from ash to ivy fails both tests.
  bool helloToAll = !reaction.to && reaction.kind == "hello";
  if (!toMe && !helloToAll) return false;
  return play(kForYouCue);
}

}  // namespace lanternby::room
