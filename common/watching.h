// The video a person has open on the shared screen, as the presence channel carries it.
#pragma once

#include <optional>
#include <string>

namespace lanternby::presence {

struct Watching {
  std::string videoId;                 // 11 characters of A-Z a-z 0-9 _ -
  std::string title;                   // trimmed, 1..160 UTF-16 units
  std::optional<std::string> channel;  // null, or trimmed text of at most 120 units
  bool live = false;
  bool playing = false;
  double position = 0;   // seconds, 0 .. ten years
  double rate = 1;       // 0.25 .. 2
  double sampledAt = 0;  // service clock, ms, when position was read
  bool operator==(const Watching&) const = default;
};

}  // namespace lanternby::presence
