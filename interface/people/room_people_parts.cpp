#include "room_people_parts.h"

#include "interface/people/doorway.h"

namespace lanternby {

namespace {

class DoorwayPart final : public room::RoomNeighbour {
 public:
  explicit DoorwayPart(room::RoomContext& context) : m_context(context), m_doorway(context.platform, context.root) {}
  void doorway(const std::vector<presence::DoorwayPerson>& people) override {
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

// Starts the load of the user's mutes together with the room; a failure counts as no mutes.
class MutesPart final : public room::RoomNeighbour {
 public:
  explicit MutesPart(PersonalMutes& mutes) {
    mutes.load(false, [](Result<PersonalMutes::Mutes>) {});
  }
};

}  // namespace

room::NeighbourFactory doorwayPart() {
  return [](room::RoomContext& context) { return std::make_unique<DoorwayPart>(context); };
}

room::NeighbourFactory mutesPart(std::function<PeopleServices*()> people) {
  return [people = std::move(people)](room::RoomContext&) -> std::unique_ptr<room::RoomNeighbour> {
    PeopleServices* services = people ? people() : nullptr;
    if (!services) return nullptr;
    return std::make_unique<MutesPart>(services->mutes());
  };
}

}  // namespace lanternby
