// What the room's social layers need to know of the people sitting there: whether someone is
// seated and where their portrait is on screen. The room view answers from its occupant layer.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lanternby::social {

// A portrait's disc in window pixels.
struct PersonAnchor {
  double x = 0, y = 0, radius = 0;
  bool operator==(const PersonAnchor&) const = default;
};

struct RoomPeople {
  std::function<bool(const std::string& personId)> isSeated;
  std::function<std::optional<PersonAnchor>(const std::string& personId)> anchorOf;
};

}  // namespace lanternby::social
