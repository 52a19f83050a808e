/*
 * Supplies the factories for a room's two people parts. Each factory turns a RoomContext into a
 * new neighbour that owns its widget and passes the room's calls on to it. The parts keep
 * references into the context, so it must outlive them.
 */
#include "room_people_parts.h"

#include "interface/people/doorway.h"
#include "interface/people/room_safety.h"

namespace lanternby {

namespace {

class DoorwayPart final : public room::RoomNeighbour {
 public:
  explicit DoorwayPart(room::RoomContext& context) : m_context(context), m_doorway(context.platform, context.root) {}
  void doorway(const std::vector<presence::DoorwayPerson>& people) override {
    // Asked again for each list, since the id may be unset or still empty. With an empty id nobody
    // is marked as the user, not even an entry whose own id is empty.
    std::string own = m_context.ownId ? m_context.ownId() : std::string();
    std::vector<DoorwayEntry> entries;
    for (const presence::DoorwayPerson& person : people)
      entries.push_back({person.id, person.name, person.avatarUrl, !own.empty() && person.id == own});
    m_doorway.set(entries);
  }

 private:
  room::RoomContext& m_context;
  Doorway m_doorway;
};

// Profiles, mutes, blocks, reports and owner actions for the people of the room.
class SafetyPart final : public room::RoomNeighbour {
 public:
  SafetyPart(room::RoomContext& context, PeopleServices& people)
      : m_safety(people, context.root, context.personActions, context.muteOf, context.peopleShown) {}
  void closeOverlays() override { m_safety.closeDialogs(); }

 private:
  RoomSafety m_safety;
};

}  // namespace

room::NeighbourFactory doorwayPart() {
  return [](room::RoomContext& context) { return std::make_unique<DoorwayPart>(context); };
}

room::NeighbourFactory safetyPart(std::function<PeopleServices*()> people) {
  return [people = std::move(people)](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
    // Asked when the room is built, not when safetyPart() is called, so services created in
    // between are found.
    PeopleServices* services = people ? people() : nullptr;
    if (!services) return nullptr;
    return std::make_unique<SafetyPart>(context, *services);
  };
}

}  // namespace lanternby
