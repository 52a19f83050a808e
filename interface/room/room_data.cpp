/*
 * Turns a room's JSON files into checked records and computes where a seat's disc is drawn. The
 * loaders build a path, fetchJson gets and parses the body, and readRoomManifest or readSeats
 * checks it; loadRoomFile hands on the parsed JSON as it is. A broken required member of the
 * manifest rejects the whole record, while a broken optional member or a single broken seat is
 * just dropped.
 */
#include "room_data.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "interface/core/api/response_body.h"
#include "interface/core/vocabulary/asset_url.h"
#include "common/text.h"

namespace lanternby::room {

namespace {

constexpr char kUnavailable[] = "room-data-unavailable";
constexpr char kInvalid[] = "room-data-invalid";

// Text of blanks only counts as missing; other text is returned untrimmed.
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
  auto value = jsonText(object, key);
  if (!value || text::trim(*value).empty()) return std::nullopt;
  return value;
}

std::optional<double> finiteNumber(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Both ends are allowed: 0 and 1 pass, 1.2 gives nothing.
std::optional<double> fraction(const Json& object, std::string_view key) {
  auto value = finiteNumber(object, key);
  return value && *value >= 0 && *value <= 1 ? value : std::nullopt;
}

std::optional<Side> side(const Json& object, std::string_view key) {
  auto value = jsonText(object, key);
  // An empty optional never equals a text, so a missing side and an unknown one such as "up" both
  // end in nullopt.
  if (value == "left") return Side::Left;
  if (value == "right") return Side::Right;
  return std::nullopt;
}

// The pointer leads into `object` and is good only as long as that lives unchanged.
const Json* objectMember(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::optional<Seat> readSeat(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = nonEmptyText(value, "id");
  auto x = fraction(value, "x");
  auto y = fraction(value, "y");
  auto scale = finiteNumber(value, "scale");
  auto z = value.find("z");
  auto glyphSide = side(value, "glyphSide");
  auto cardSide = side(value, "cardSide");
  // `z` is compared with end() before it is dereferenced, so that order must stay. A scale of 0 is
  // refused, as its disc would have no size. `kind` is not tested and falls back to empty text.
  if (!id || !x || !y || !scale || *scale <= 0 || z == value.end() || !z->is_number_integer() || !glyphSide ||
      !cardSide)
    return std::nullopt;
  return Seat{*id, *x, *y, *scale, z->get<int>(), *glyphSide, *cardSide, jsonText(value, "kind").value_or("")};
}

void fetchJson(Platform& platform, const std::string& path, std::shared_ptr<AbortSignal> signal,
               std::function<void(Result<Json>)> done) {
  HttpRequest request;
  request.url = assetUrl(path);
  request.signal = signal;
  platform.http.fetch(std::move(request), [signal, done = std::move(done)](Result<HttpResponse> response) {
    // Comes before the error checks, so an aborted request reports neither a result nor a failure.
    if (signal && signal->aborted()) return;
    if (!response || !isSuccessStatus(response->status)) return done(makeError(kUnavailable));
    auto body = parseJson(response->body);
    if (!body) return done(makeError(kInvalid));
    done(std::move(*body));
  });
}

}  // namespace

std::optional<RoomManifest> readRoomManifest(const Json& raw, std::string_view roomId) {
  if (!raw.is_object()) return std::nullopt;
  // Rewritten once, up front, so every path read below already has its prefix. `size`, `vanish`
  // and `music` point into this local copy, and the fields are copied out before it goes.
  Json value = assetUrls(raw);
  RoomManifest room;
  auto id = jsonText(value, "id");
  auto name = nonEmptyText(value, "name");
  const Json* size = objectMember(value, "plateSize");
  if (!id || *id != roomId || !name || !size) return std::nullopt;
  auto w = size->find("w");
  auto h = size->find("h");
  // Both must be whole numbers above zero: a width of 2560.5 or 0 rejects the manifest.
  if (w == size->end() || h == size->end() || !w->is_number_integer() || !h->is_number_integer() ||
      w->get<long long>() <= 0 || h->get<long long>() <= 0)
    return std::nullopt;
  room.id = *id;
  room.name = *name;
  room.plateSize = {static_cast<double>(w->get<long long>()), static_cast<double>(h->get<long long>())};
  room.plate = nonEmptyText(value, "plate");
  room.environment = nonEmptyText(value, "environment");
  room.immersive = nonEmptyText(value, "immersive");
  if (const Json* vanish = objectMember(value, "vanish")) {
    auto x = fraction(*vanish, "x");
    auto y = fraction(*vanish, "y");
    if (x && y) room.vanish = Vanish{*x, *y};
  }
  // Depth map and vanishing point are kept as a pair. A vanish x of 1.5 leaves `vanish` empty, so
  // depth is not read; a good vanish without a depth path is taken back on the next line.
  if (room.vanish) room.depth = nonEmptyText(value, "depth");
  if (!room.depth) room.vanish.reset();
  if (const Json* music = objectMember(value, "music")) {
    auto src = nonEmptyText(*music, "src");
    auto volume = fraction(*music, "defaultVolume");
    if (src && volume) room.music = RoomMusic{*src, *volume};
  }
  room.avatarFilter = nonEmptyText(value, "avatarFilter");
  return room;
}

std::optional<std::vector<Seat>> readSeats(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto list = value.find("seats");
  if (list == value.end() || !list->is_array()) return std::nullopt;
  std::vector<Seat> seats;
  std::set<std::string> ids;
  for (const Json& entry : *list) {
    auto seat = readSeat(entry);
    // The id is claimed only by a seat that read well, so a broken "a" does not shut out a good
    // "a" after it. Of two good ones the first in the file stays.
    if (seat && ids.insert(seat->id).second) seats.push_back(std::move(*seat));
  }
  // Lower z comes first, and seats of equal z keep their order in the file.
  std::stable_sort(seats.begin(), seats.end(), [](const Seat& a, const Seat& b) { return a.z < b.z; });
  return seats;
}

std::string roomFilePath(std::string_view roomId, std::string_view file) {
  // The room id is encoded as one URI component, so a slash in it cannot add a path segment;
  // `file` is appended as given.
  return "/rooms/" + text::encodeUriComponent(roomId) + "/" + std::string(file);
}

void loadRoomManifest(Platform& platform, std::string roomId, std::shared_ptr<AbortSignal> signal,
                      std::function<void(Result<RoomManifest>)> done) {
  fetchJson(platform, roomFilePath(roomId, "room.json"), std::move(signal),
            [roomId, done = std::move(done)](Result<Json> body) {
              if (!body) return done(body.error());
              auto manifest = readRoomManifest(*body, roomId);
              if (!manifest) return done(makeError(kInvalid));
              done(std::move(*manifest));
            });
}

void loadRoomFile(Platform& platform, std::string roomId, std::string_view file, std::shared_ptr<AbortSignal> signal,
                  std::function<void(Result<Json>)> done) {
  fetchJson(platform, roomFilePath(roomId, file), std::move(signal), std::move(done));
}

void loadSeats(Platform& platform, std::string roomId, std::shared_ptr<AbortSignal> signal,
               std::function<void(Result<std::vector<Seat>>)> done) {
  fetchJson(platform, roomFilePath(roomId, "seats.json"), std::move(signal),
            [done = std::move(done)](Result<Json> body) {
              if (!body) return done(body.error());
              auto seats = readSeats(*body);
              if (!seats) return done(makeError(kInvalid));
              done(std::move(*seats));
            });
}

SeatDisc seatDisc(const StageRect& rect, const Seat& seat, double devicePixelRatio, bool standardDensity) {
  Point centre = toScreen(rect, seat.x, seat.y);
  // For a seat scale of 1.05 at a stage scale of 0.5 the disc is 100 × 1.05 × 0.5 = 52.5 across.
  // The ring shrinks with it in the same way, except at standard density, where it stays at 2.
  double diameter = kDiscBasePlatePx * seat.scale * rect.scale;
  double ring = standardDensity ? 2 : kRingPlatePx * seat.scale * rect.scale;
  return {centre, snapDisc(centre.x, centre.y, diameter, devicePixelRatio, standardDensity), ring};
}

}  // namespace lanternby::room
