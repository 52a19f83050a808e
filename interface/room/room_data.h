// A room's data files: "room.json" (RoomManifest) and "seats.json" (its Seats), read field by
// field. Asset paths come back rewritten for the build's asset prefix (assetUrls).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/vocabulary/json.h"
#include "interface/platform/platform.h"
#include "stage_geometry.h"

namespace lanternby::room {

struct Vanish {
  double x = 0.5, y = 0.5;
  bool operator==(const Vanish&) const = default;
};

struct RoomMusic {
  std::string src;
  double defaultVolume = 0;
  bool operator==(const RoomMusic&) const = default;
};

struct RoomManifest {
  std::string id;
  std::string name;
  std::optional<std::string> plate;  // none: the room is not open yet
  PlateSize plateSize;
  std::optional<std::string> environment;
  std::optional<std::string> immersive;  // none: no shared screen
  std::optional<std::string> depth;      // only together with its vanishing point
  std::optional<Vanish> vanish;
  std::optional<RoomMusic> music;
  std::optional<std::string> avatarFilter;
  bool operator==(const RoomManifest&) const = default;
};

enum class Side { Left, Right };

struct Seat {
  std::string id;
  double x = 0, y = 0;  // the disc's centre, in plate coordinates
  double scale = 1;     // the disc is 100 plate pixels × scale across
  int z = 0;            // stacking: larger is nearer
  Side glyphSide = Side::Right;
  Side cardSide = Side::Right;
  std::string kind;  // the furniture; descriptive only
  bool operator==(const Seat&) const = default;
};

inline constexpr double kDiscBasePlatePx = 100;
inline constexpr double kRingPlatePx = 3.2;

// Nothing unless id (equal to the room id asked for), name and a positive whole plate size are
// there. Optional members that break their rule are left out: a depth map without a usable
// vanishing point, music without a source or with a volume outside 0…1.
std::optional<RoomManifest> readRoomManifest(const Json& value, std::string_view roomId);

// The `seats` of a seats file, sorted by z (stable). A seat with a missing or broken member, or
// an id already taken, is left out; nothing when there is no list at all.
std::optional<std::vector<Seat>> readSeats(const Json& value);

std::string roomFilePath(std::string_view roomId, std::string_view file);

// Fetch and read through the asset prefix. Failures: "room-data-unavailable" (no answer, or not
// 2xx) and "room-data-invalid" (not the record). Nothing is called once the signal aborted.
void loadRoomManifest(Platform& platform, std::string roomId, std::shared_ptr<AbortSignal> signal,
                      std::function<void(Result<RoomManifest>)> done);
// Any other file of the room ("anima.json"), as JSON.
void loadRoomFile(Platform& platform, std::string roomId, std::string_view file, std::shared_ptr<AbortSignal> signal,
                  std::function<void(Result<Json>)> done);
void loadSeats(Platform& platform, std::string roomId, std::shared_ptr<AbortSignal> signal,
               std::function<void(Result<std::vector<Seat>>)> done);

// Where a seat's disc is drawn, snapped for the display, with its ring width (exactly 2 logical
// px at standard density).
struct SeatDisc {
  Point centre;
  DiscBox box;
  double ringWidth = 0;
  bool operator==(const SeatDisc&) const = default;
};
SeatDisc seatDisc(const StageRect& rect, const Seat& seat, double devicePixelRatio, bool standardDensity);

}  // namespace lanternby::room
