/*
 * Turns the app controller's room request into RoomViewOptions, hands them to mountRoomView and
 * passes the finished view on as a plain Screen, or its error. When the request has no presence
 * client, the window's query parameters are read into preview switches instead. Text that is
 * missing, empty or not wholly a number counts as no value in the helpers, so the defaults stand.
 */
#include "room_mount.h"

#include <cmath>
#include <cstdlib>

namespace lanternby::room {

namespace {

// The first match wins when a name is repeated. A name given without text returns an empty string,
// not nullopt, which the switches that test only has_value() rely on.
std::optional<std::string> param(const std::vector<std::pair<std::string, std::string>>& query, std::string_view name) {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

// The whole text must parse as a finite number: "12" gives 12, while "12px" and "inf" give
// nothing.
std::optional<double> number(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

RoomPreview readRoomPreview(const std::vector<std::pair<std::string, std::string>>& query) {
  RoomPreview preview;
  // The cast drops the fraction, so "3.7" simulates 3. The fallback to five requires "occupants"
  // to be absent, not merely unusable: "occupants=x" simulates nobody even with
  // conversationDemo=1.
  if (std::optional<double> occupants = number(param(query, "occupants")); occupants && *occupants > 0) {
    preview.simulate = static_cast<int>(*occupants);
  } else if (!param(query, "occupants") && param(query, "conversationDemo") == "1") {
    preview.simulate = 5;
  }
  preview.emptySeat = nonEmpty(param(query, "emptySeat"));
  preview.unseated = param(query, "unseated").has_value();
  preview.youAt = nonEmpty(param(query, "youAt"));
  preview.openPrompt = nonEmpty(param(query, "ask"));
  if (std::optional<std::string> leaving = param(query, "leaving")) {
    preview.openLeave = true;
    preview.leaveBeat = *leaving == "2" ? 2 : 1;
  }
  return preview;
}

RoomMount roomMount(Platform& platform, std::function<RoomParts()> parts) {
  return [&platform, parts = std::move(parts)](RoomRequest request,
                                               std::function<void(Result<std::unique_ptr<Screen>>)> done) {
    RoomViewOptions options;
    options.signal = request.signal;
    options.assetRoomId = request.place.roomId;
    options.roomName = request.place.name;
    options.conversationRail = request.conversationRail;
    options.onLeave = std::move(request.onLeave);
    options.onUnavailable = std::move(request.onUnavailable);
    options.arriving = request.arriving;
    options.autoSit = request.autoSit;
    options.sayHi = request.sayHi;
    options.readiness = request.readiness;
    // Here the query alone decides sayHi, overwriting the value copied from the request above.
    if (!request.presence) {
      options.preview = readRoomPreview(request.previewQuery);
      options.animaAt = number(param(request.previewQuery, "animaAt"));
      options.sayHi = param(request.previewQuery, "sayhi").has_value();
    }
    // Called on each mount, so a view gets its own set of factories.
    if (parts) options.parts = parts();
    mountRoomView(platform, request.stage, request.place.id, request.presence, std::move(options),
                  [done = std::move(done)](Result<std::unique_ptr<RoomView>> view) {
                    if (!view.ok()) return done(view.error());
                    done(std::unique_ptr<Screen>(std::move(view.value())));
                  });
  };
}

}  // namespace lanternby::room
