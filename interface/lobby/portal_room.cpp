/*
 * Picks the few fields a portal needs out of room manifests and fetches many manifests at once.
 * loadPortalRooms sends one request per distinct id; each usable answer goes through
 * readPortalRoom into a shared Gathering, and the last answer, good or bad, delivers the map.
 * cssUrl stands apart and quotes an address for use in a style.
 */
#include "portal_room.h"

#include <set>

#include "interface/core/vocabulary/asset_url.h"
#include "interface/core/vocabulary/text.h"

namespace lanternby {

std::optional<PortalRoom> readPortalRoom(const Json& raw) {
  if (!raw.is_object()) return std::nullopt;
  Json manifest = assetUrls(raw);
  std::optional<std::string> id = jsonText(manifest, "id");
  if (!id || text::trim(*id).empty()) return std::nullopt;
  // Blank text counts as absent. Trimming only decides this; the text that is kept retains its
  // outer spaces.
  auto nonEmpty = [](std::optional<std::string> text) -> std::optional<std::string> {
    if (!text || text::trim(*text).empty()) return std::nullopt;
    return text;
  };
  PortalRoom room{*id, nonEmpty(jsonText(manifest, "plate")), nonEmpty(jsonText(manifest, "depth")), std::nullopt};
  if (auto music = manifest.find("music"); music != manifest.end() && music->is_object())
    room.music = nonEmpty(jsonText(*music, "src"));
  return room;
}

std::string roomManifestPath(const std::string& roomId) {
  return "/rooms/" + text::encodeUriComponent(roomId) + "/room.json";
}

void loadPortalRooms(Platform& platform, const std::vector<std::string>& roomIds, std::shared_ptr<AbortSignal> signal,
                     std::function<void(std::map<std::string, PortalRoom>)> done) {
  std::set<std::string> distinct(roomIds.begin(), roomIds.end());
  // Shared by the callbacks, which keep it alive after the function has returned.
  struct Gathering {
    std::size_t waiting = 0;
    std::map<std::string, PortalRoom> rooms;
    std::function<void(std::map<std::string, PortalRoom>)> done;
  };
  auto gathering = std::make_shared<Gathering>();
  gathering->waiting = distinct.size();
  gathering->done = std::move(done);
  // With no request, no answer would bring the count to zero, so an empty list completes through a
  // posted task instead.
  if (distinct.empty()) {
    platform.scheduler.postTask([gathering, signal] {
      if (!signal || !signal->aborted()) gathering->done({});
    });
    return;
  }
  for (const std::string& roomId : distinct) {
    HttpRequest request;
    request.url = assetUrl(roomManifestPath(roomId));
    request.signal = signal;
    platform.http.fetch(std::move(request), [gathering, signal, roomId](Result<HttpResponse> response) {
      if (signal && signal->aborted()) return;
      // A bad status, broken JSON or unusable manifest adds nothing but still reaches the
      // countdown: three ids with one 404 give a map of two.
      if (response.ok() && response->status >= 200 && response->status <= 299)
        if (std::optional<Json> manifest = parseJson(response->body))
          if (std::optional<PortalRoom> room = readPortalRoom(*manifest)) gathering->rooms.emplace(roomId, *room);
      if (--gathering->waiting == 0) gathering->done(std::move(gathering->rooms));
    });
  }
}

std::string cssUrl(std::string_view address) {
  std::string out = "url(\"";
  for (char c : address) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r' || c == '\f') {
      // The space ends the hexadecimal escape; without it a following "b" would be read as another
      // digit.
      out += "\\a ";
    } else {
      out += c;
    }
  }
  return out + "\")";
}

}  // namespace lanternby
