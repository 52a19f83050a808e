#include "service/presence/records.h"

#include <cmath>
#include <cstdlib>

#include "common/detail.h"
#include "common/text.h"

namespace lanternby::presence {

namespace {

struct KindName {
  ActivityKind kind;
  const char* name;
};
constexpr KindName kKinds[] = {{ActivityKind::Work, "work"},
                               {ActivityKind::Study, "study"},
                               {ActivityKind::Read, "read"},
                               {ActivityKind::Write, "write"},
                               {ActivityKind::Here, "here"}};

bool takesFocus(ActivityKind kind) { return kind == ActivityKind::Work || kind == ActivityKind::Study; }

const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A finite number, or a text that reads entirely as one (after trimming).
std::optional<double> numberOf(const Json* value) {
  if (!value) return std::nullopt;
  double number;
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    std::string spelled(text::trim(value->get_ref<const std::string&>()));
    if (spelled.empty()) return std::nullopt;
    char* end = nullptr;
    number = std::strtod(spelled.c_str(), &end);
    if (end != spelled.c_str() + spelled.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

bool isVideoIdCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::optional<Activity> parseActivity(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* kind = member(value, "kind");
  const Json* source = member(value, "source");
  if (!kind || !kind->is_string() || !source || !source->is_string()) return std::nullopt;
  Activity activity;
  bool known = false;
  for (auto& entry : kKinds) {
    if (kind->get_ref<const std::string&>() == entry.name) {
      activity.kind = entry.kind;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  auto& sourceText = source->get_ref<const std::string&>();
  if (sourceText == "manual")
    activity.source = ActivitySource::Manual;
  else if (sourceText == "auto")
    activity.source = ActivitySource::Auto;
  else
    return std::nullopt;
  if (const Json* detail = member(value, "detail"); detail && detail->is_string())
    activity.detail = cleanDetail(detail->get_ref<const std::string&>());
  if (takesFocus(activity.kind)) {
    if (const Json* focus = member(value, "focus"); focus && focus->is_string())
      activity.focus = cleanDetail(focus->get_ref<const std::string&>());
    if (const Json* done = member(value, "done"); done && done->is_boolean()) activity.done = done->get<bool>();
  }
  return activity;
}

Json toJson(const Activity& activity) {
  Json out = Json::object();
  for (auto& entry : kKinds)
    if (entry.kind == activity.kind) out["kind"] = entry.name;
  out["source"] = activity.source == ActivitySource::Manual ? "manual" : "auto";
  if (!activity.detail.empty()) out["detail"] = activity.detail;
  if (!activity.focus.empty()) out["focus"] = activity.focus;
  if (activity.done) out["done"] = true;
  return out;
}

Activity withoutDetails(const Activity& activity) {
  Activity cleared;
  cleared.kind = activity.kind;
  cleared.source = activity.source;
  return cleared;
}

std::optional<PresenceState> presenceFromText(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto& text = value.get_ref<const std::string&>();
  if (text == "here") return PresenceState::Here;
  if (text == "pause") return PresenceState::Pause;
  if (text == "away") return PresenceState::Away;
  return std::nullopt;
}

const char* presenceText(PresenceState state) {
  switch (state) {
    case PresenceState::Here:
      return "here";
    case PresenceState::Pause:
      return "pause";
    case PresenceState::Away:
      return "away";
  }
  return "here";
}

std::optional<Watching> parseWatching(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Watching watching;

  const Json* videoId = member(value, "videoId");
  if (!videoId || !videoId->is_string()) return std::nullopt;
  watching.videoId = videoId->get<std::string>();
  if (watching.videoId.size() != 11) return std::nullopt;
  for (char c : watching.videoId)
    if (!isVideoIdCharacter(c)) return std::nullopt;

  const Json* title = member(value, "title");
  if (!title || !title->is_string()) return std::nullopt;
  watching.title = text::trim(title->get_ref<const std::string&>());
  if (watching.title.empty() || text::utf16Length(watching.title) > 160) return std::nullopt;

  const Json* channel = member(value, "channel");
  if (!channel) return std::nullopt;
  if (channel->is_string()) {
    watching.channel = std::string(text::trim(channel->get_ref<const std::string&>()));
    if (text::utf16Length(*watching.channel) > 120) return std::nullopt;
  } else if (!channel->is_null()) {
    return std::nullopt;
  }

  const Json* live = member(value, "live");
  const Json* playing = member(value, "playing");
  if (!live || !live->is_boolean() || !playing || !playing->is_boolean()) return std::nullopt;
  watching.live = live->get<bool>();
  watching.playing = playing->get<bool>();

  auto position = numberOf(member(value, "position"));
  auto rate = numberOf(member(value, "rate"));
  auto sampledAt = numberOf(member(value, "sampledAt"));
  if (!position || *position < 0 || *position > 315'576'000) return std::nullopt;
  if (!rate || *rate < 0.25 || *rate > 2) return std::nullopt;
  if (!sampledAt || *sampledAt < 0) return std::nullopt;
  watching.position = *position;
  watching.rate = *rate;
  watching.sampledAt = *sampledAt;
  return watching;
}

Json toJson(const Watching& watching) {
  Json out = Json::object();
  out["videoId"] = watching.videoId;
  out["title"] = watching.title;
  out["channel"] = watching.channel ? Json(*watching.channel) : Json(nullptr);
  out["live"] = watching.live;
  out["playing"] = watching.playing;
  out["position"] = watching.position;
  out["rate"] = watching.rate;
  out["sampledAt"] = watching.sampledAt;
  return out;
}

}  // namespace lanternby::presence
