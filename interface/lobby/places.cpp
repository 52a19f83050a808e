/*
 * Turns the text of the places file into a list that is never empty: a failed request, a damaged
 * body or a body with no usable record all end in the one built-in place. loadPlaces fetches and
 * passes the body to readPlaces, which filters the records. countText is independent of both and
 * words a head count.
 */
#include "places.h"

#include "interface/core/vocabulary/asset_url.h"
#include "interface/core/vocabulary/json.h"
#include "common/text.h"

namespace lanternby {

std::vector<Place> fallbackPlaces() { return {Place{"reading-room", "reading-room", "Quiet Vale"}}; }

std::vector<Place> readPlaces(std::string_view body) {
  std::optional<Json> file = parseJson(body);
  if (!file || !file->is_object()) return fallbackPlaces();
  auto list = file->find("places");
  if (list == file->end() || !list->is_array()) return fallbackPlaces();
  std::vector<Place> places;
  for (const Json& record : *list) {
    if (!record.is_object()) continue;
    // A missing field becomes an empty string, so the one check below drops absent and blank
    // values alike.
    auto field = [&](std::string_view key) { return std::string(text::trim(jsonText(record, key).value_or(""))); };
    Place place{field("id"), field("roomId"), field("name")};
    if (place.id.empty() || place.roomId.empty() || place.name.empty()) continue;
    places.push_back(std::move(place));
  }
  return places.empty() ? fallbackPlaces() : places;
}

void loadPlaces(Platform& platform, std::shared_ptr<AbortSignal> signal, std::function<void(std::vector<Place>)> done) {
  HttpRequest request;
  request.url = assetUrl(kPlacesPath);
  request.noStore = true;
  request.signal = signal;
  platform.http.fetch(std::move(request), [signal, done = std::move(done)](Result<HttpResponse> response) {
    // Comes before the response is examined, so a cancelled request does not report the fallback.
    if (signal && signal->aborted()) return;
    if (!response.ok() || response->status < 200 || response->status > 299) return done(fallbackPlaces());
    done(readPlaces(response->body));
  });
}

std::string countText(std::int64_t count, bool full) {
  // Full outranks the number: 7 with full set reads "Full for now".
  if (full) return "Full for now";
  if (count <= 0) return "Quiet for now";
  if (count == 1) return "1 person here";
  return std::to_string(count) + " people here";
}

}  // namespace lanternby
