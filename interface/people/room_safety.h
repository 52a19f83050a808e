// The people and safety side of a room: it fills the person card's actions (view profile, mute,
// block, report, the owner actions), answers what each person's mute lets through, keeps Lately
// and the room's marks and bubbles in line with the mutes, and removes someone at once after a
// block, a report that blocked, or an owner action that takes them out.
#pragma once

#include <functional>
#include <string>

#include "interface/people/people_dialogs.h"
#include "interface/people/people_services.h"
#include "interface/room/room_parts.h"

namespace lanternby {

class RoomSafety {
 public:
  using MuteOf = std::function<room::MuteAllowance(const std::string& personId, const std::string& what)>;
  // The actions and the mute answer are filled now and emptied again when this ends; `shown` is
  // the person card's neighbour's, read when needed.
  RoomSafety(PeopleServices& people, NodeId roomRoot, room::PersonActions& actions, MuteOf& muteOf,
             room::PeopleShown& shown);
  ~RoomSafety();
  RoomSafety(const RoomSafety&) = delete;
  RoomSafety& operator=(const RoomSafety&) = delete;

  void closeDialogs() { m_dialogs.closeAll(); }

 private:
  void removeAtOnce(const std::string& personId);

  PeopleServices& m_people;
  room::PersonActions& m_actions;
  MuteOf& m_muteOf;
  room::PeopleShown& m_shown;
  PeopleDialogs m_dialogs;
  Registration m_binding;
};

}  // namespace lanternby
