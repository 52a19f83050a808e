// The video a person has open on the shared screen, as the presence channel carries it: one reader
// and one writer for the interface and the service alike, over either JSON type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_reading.h"
#include "common/text.h"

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

inline constexpr double kLongestWatchingPosition = 315'576'000;  // ten years, in seconds

bool isVideoId(std::string_view text);

// A record breaking any rule gives nothing; `channel` must be present (text or null). Numbers may
// come as numeric text; other members are dropped.
template <class J>
std::optional<Watching> readWatching(const J& value) {
  namespace jr = json_reading;
  if (!value.is_object()) return std::nullopt;
  Watching watching;

  const std::string* videoId = jr::textOf(jr::member(value, "videoId"));
  if (!videoId || !isVideoId(*videoId)) return std::nullopt;
  watching.videoId = *videoId;

  const std::string* title = jr::textOf(jr::member(value, "title"));
  if (!title) return std::nullopt;
  watching.title = std::string(text::trim(*title));
  if (watching.title.empty() || text::utf16Length(watching.title) > 160) return std::nullopt;

  const J* channel = jr::member(value, "channel");
  if (!channel) return std::nullopt;
  if (const std::string* channelText = jr::textOf(channel)) {
    watching.channel = std::string(text::trim(*channelText));
    if (text::utf16Length(*watching.channel) > 120) return std::nullopt;
  } else if (!channel->is_null()) {
    return std::nullopt;
  }

  auto live = jr::booleanOf(jr::member(value, "live"));
  auto playing = jr::booleanOf(jr::member(value, "playing"));
  if (!live || !playing) return std::nullopt;
  watching.live = *live;
  watching.playing = *playing;

  auto position = jr::numberOrNumericText(jr::member(value, "position"));
  if (!position || *position < 0 || *position > kLongestWatchingPosition) return std::nullopt;
  auto rate = jr::numberOrNumericText(jr::member(value, "rate"));
  if (!rate || *rate < 0.25 || *rate > 2) return std::nullopt;
  auto sampledAt = jr::numberOrNumericText(jr::member(value, "sampledAt"));
  if (!sampledAt || *sampledAt < 0) return std::nullopt;
  watching.position = *position;
  watching.rate = *rate;
  watching.sampledAt = *sampledAt;
  return watching;
}

template <class J>
J watchingJson(const Watching& watching) {
  J value = J::object();
  value["videoId"] = watching.videoId;
  value["title"] = watching.title;
  value["channel"] = json_reading::textOrNull<J>(watching.channel);
  value["live"] = watching.live;
  value["playing"] = watching.playing;
  value["position"] = watching.position;
  value["rate"] = watching.rate;
  value["sampledAt"] = watching.sampledAt;
  return value;
}

}  // namespace lanternby::presence
