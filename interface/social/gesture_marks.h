// GestureMarks: the small round marks gestures leave over people's heads (element "gestures").
// A mark fades in, stays gestureTiming::kHoldMs, fades out; marks over one head stand side by side
// in gesture order. A directed gesture first flies in an arc from the sender's head to the
// receiver's. While the window is hidden new marks wait, so nobody misses them.
//
//   GestureMarks marks(platform, people);
//   marks.mount(stage);
//   marks.fly(fromId, toId, "love", "Ann");
//   marks.receive(fromId, "hello", "Ann", /*wide=*/true);  // a greeting to the room
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "interface/core/ui/keyed_list.h"
#include "interface/core/ui/region.h"
#include "room_people.h"

namespace lanternby::social {

class GestureMarks : public ui::Region {
 public:
  GestureMarks(Platform& platform, RoomPeople people);
  ~GestureMarks() override;

  // sourceId: who sent it (by default the person it rests over).
  void receive(const std::string& personId, std::string_view kind, std::string_view senderName, bool wide = false,
               std::optional<std::string> sourceId = std::nullopt);
  // at in [0, 1] freezes the flight there (previews).
  void fly(const std::string& senderId, const std::string& receiverId, std::string_view kind,
           std::string_view senderName, std::optional<double> at = std::nullopt);
  void clearFor(const std::string& personId);
  void clearFrom(const std::string& sourceId);
  void clearAll();
  void reposition();

  // Test seams.
  std::size_t markCount() const { return m_marks.size(); }
  std::size_t flightCount() const { return m_flights.size(); }

 private:
  class Mark;
  class Flight;
  void layout(const std::string& personId);
  void startHold(Mark& mark);
  bool reducedMotion();

  struct Building {
    std::string personId, sourceId, kind, sender;
    bool wide = false;
  };

  Platform& m_platform;
  RoomPeople m_people;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::optional<Building> m_building;  // what the list's factory builds next
  std::string m_flightSource, m_flightKind, m_flightSender;
  ui::KeyedList<std::string, Mark> m_marks;  // "{person id}|{kind}"
  std::uint64_t m_nextFlight = 1;
  ui::KeyedList<std::uint64_t, Flight> m_flights;
};

}  // namespace lanternby::social
