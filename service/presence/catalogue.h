// The places people can enter and the seats of each room, read from the shipped data files
// (data/places.json and data/rooms/{roomId}/seats.json) so the service and the client can never
// disagree about a place id or a seat id.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby::presence {

struct Place {
  std::string id;      // what "hello" carries as roomId and the lobby lists as id
  std::string roomId;  // the illustrated room the place shows
  std::string name;
  std::vector<std::string> seatIds;  // the room's seats, in file order
  std::size_t capacity() const { return seatIds.size(); }
  bool hasSeat(std::string_view seatId) const;
};

class Catalogue {
 public:
  struct Loaded;
  // Returns the text of data/rooms/{roomId}/seats.json, or nothing when it cannot be read.
  using SeatsReader = std::function<std::optional<std::string>(std::string_view roomId)>;

  // Reads places.json and every seats.json it names below dataDir (the repository's data/).
  static Loaded loadFromDirectory(const std::filesystem::path& dataDir);
  // The same rules over texts in memory. A place whose room has no valid seat list is an error:
  // the service would otherwise offer a room nobody can sit in.
  static Loaded parse(std::string_view placesJson, const SeatsReader& readSeats);

  const std::vector<Place>& places() const { return m_places; }
  const Place* place(std::string_view placeId) const;
  // Share of the seats above which a place stops being recommended (places.json `overflowAt`).
  double overflowAt() const { return m_overflowAt; }

 private:
  std::vector<Place> m_places;
  double m_overflowAt = 0.9;
};

struct Catalogue::Loaded {
  std::optional<Catalogue> catalogue;
  std::string error;  // why loading failed, for the start-up log line
};

}  // namespace lanternby::presence
