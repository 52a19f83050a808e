// The doorway: a row of small faces at the bottom of the room for the people who are in the room
// but not seated, the user's own face among them until they take a seat.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

struct DoorwayEntry {
  std::string id;
  std::string name;
  std::optional<std::string> avatarUrl;
  bool you = false;
};

class Doorway : public ui::Region {
 public:
  static constexpr double kFadeMs = 600;
  Doorway(Platform& platform, NodeId roomRoot);
  ~Doorway() override;

  // Replaces the whole list, in order.
  void set(const std::vector<DoorwayEntry>& people);

 private:
  class Person;
  Platform& m_platform;
  std::map<std::string, std::unique_ptr<Person>> m_people;
  std::vector<std::unique_ptr<Person>> m_leaving;
  bool m_destroyed = false;
  Liveness m_liveness;
};

}  // namespace lanternby
