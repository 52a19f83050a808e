/*
 * Turns the JSON bodies of moderation requests into a ModerationRequest, or into one and the same
 * error for whatever breaks a rule. parseModerationChallengeRequest picks one of two parsers by
 * the shape of the body; both refuse unknown members and share the reading of the two ids. Ids and
 * field lists are brought to one form, so letter case and list order do not show in the result.
 * durationMs later converts a duration that was accepted here.
 */
#include "service/api/moderation_bodies.h"

#include "service/base/json.h"
#include "service/base/random.h"
#include "service/base/text.h"

#include <algorithm>
#include <array>

namespace lanternby {

namespace {

constexpr std::array<std::string_view, 5> kKinds = {"room-removal", "message-mute", "profile-reset", "suspension",
                                                    "permanent-ban"};
constexpr std::array<std::string_view, 4> kReasons = {"Harassment", "Inappropriate profile or content", "Spam",
                                                      "Other"};
constexpr std::array<std::string_view, 3> kDurations = {"1h", "24h", "7d"};
// In the order the card lists them; a reset names each at most once.
constexpr std::array<std::string_view, 5> kResetFields = {"displayName", "avatar", "activity", "location", "links"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& values, std::string_view value) {
  // The match is exact, so "spam" is not accepted for "Spam".
  return std::find(values.begin(), values.end(), value) != values.end();
}

ApiResult<ModerationRequest> invalid() { return apiError("invalid-moderation-request", 400); }

// Only the members a flow names may appear.
bool onlyMembers(const Json& body, std::initializer_list<std::string_view> allowed) {
  // A misspelled optional member is thus refused instead of being silently ignored.
  for (const auto& [key, value] : body.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
  return true;
}

// accountId and the optional messageId, shared by both flows.
bool readTargetAndEvidence(const Json& body, ModerationRequest& request) {
  auto target = jsonText(body, "accountId");
  if (!target || !isUuid(*target)) return false;
  // The routes compare this id with the moderator's own as plain text to refuse acting on oneself,
  // so both need the same letter case.
  request.targetId = text::asciiLower(*target);
  // A JSON null counts as absent, here and for note, duration and fields.
  if (const Json* message = jsonMember(body, "messageId"); message && !message->is_null()) {
    if (!message->is_string() || !isUuid(message->get<std::string>())) return false;
    request.messageId = text::asciiLower(message->get<std::string>());
  }
  return true;
}

}  // namespace

ApiResult<ModerationRequest> parseModerateRequest(std::string_view body) {
  auto json = parseJsonObject(body);
  if (!json || !onlyMembers(*json, {"accountId", "kind", "reason", "note", "duration", "fields", "messageId"}))
    return invalid();
  ModerationRequest request;
  request.flow = ModerationFlow::Moderate;
  if (!readTargetAndEvidence(*json, request)) return invalid();
  auto kind = jsonText(*json, "kind");
  auto reason = jsonText(*json, "reason");
  // The reason is required in this flow, while the ban flow leaves it empty.
  if (!kind || !oneOf(kKinds, *kind) || !reason || !oneOf(kReasons, *reason)) return invalid();
  request.action = *kind;
  request.reason = *reason;

  const Json* note = jsonMember(*json, "note");
  if (note && !note->is_null()) {
    if (!note->is_string()) return invalid();
    std::string text = note->get<std::string>();
    // Validity is tested before counting, since code points mean little in broken UTF-8. The limit
    // is not in bytes: 300 two-byte letters take 600 bytes and still pass.
    if (!service_text::isValidUtf8(text) || text::codePointCount(text) > kModerationNoteMax) return invalid();
    request.note = std::move(text);
  }

  bool timed = request.action == "message-mute" || request.action == "suspension";
  const Json* duration = jsonMember(*json, "duration");
  if (duration && !duration->is_null()) {
    // A duration sent with an untimed action, such as a room removal, is an error and is not
    // dropped.
    if (!timed || !duration->is_string() || !oneOf(kDurations, duration->get<std::string>())) return invalid();
    request.duration = duration->get<std::string>();
  } else if (timed) {
    // Filled in here because applyModeration dereferences the duration of timed actions.
    request.duration = "24h";
  }

  const Json* fields = jsonMember(*json, "fields");
  bool reset = request.action == "profile-reset";
  if (fields && !fields->is_null()) {
    if (!reset || !fields->is_array() || fields->empty()) return invalid();
    for (const Json& field : *fields) {
      if (!field.is_string() || !oneOf(kResetFields, field.get<std::string>())) return invalid();
      std::string name = field.get<std::string>();
      // Refuses repeats, so ["avatar", "avatar"] fails as a whole.
      if (std::find(request.fields.begin(), request.fields.end(), name) != request.fields.end()) return invalid();
      request.fields.push_back(std::move(name));
    }
    // Kept in the card's order, so the signed text does not depend on how the list was sent.
    std::sort(request.fields.begin(), request.fields.end(), [](const std::string& a, const std::string& b) {
      // The position in kResetFields is the sort key: "links" (4) and "avatar" (1) become
      // "avatar", "links". Each name was checked against that list above, so both searches
      // succeed.
      return std::find(kResetFields.begin(), kResetFields.end(), a) <
             std::find(kResetFields.begin(), kResetFields.end(), b);
    });
  } else if (reset) {
    // A reset must say what it clears; leaving out the fields does not mean all of them.
    return invalid();
  }
  return request;
}

ApiResult<ModerationRequest> parseBanRequest(std::string_view body) {
  auto json = parseJsonObject(body);
  if (!json || !onlyMembers(*json, {"accountId", "messageId"})) return invalid();
  ModerationRequest request;
  request.flow = ModerationFlow::BanPermanently;
  // Set here and not read from the body, where onlyMembers refuses a kind.
  request.action = "permanent-ban";
  if (!readTargetAndEvidence(*json, request)) return invalid();
  return request;
}

ApiResult<ModerationRequest> parseModerationChallengeRequest(std::string_view body) {
  auto json = parseJsonObject(body);
  if (!json) return invalid();
  // Tests for the key, not its value, so a body with an unknown kind is refused by the card's
  // parser and never read as a ban. The chosen parser parses the text again from the start.
  return json->contains("kind") ? parseModerateRequest(body) : parseBanRequest(body);
}

std::int64_t durationMs(std::string_view duration) {
  if (duration == "1h") return 3'600'000;
  if (duration == "7d") return 604'800'000;
  // 24 × 60 × 60 × 1000, for "24h". Other text ends up here too, so pass only a duration the
  // parser has accepted.
  return 86'400'000;
}

}  // namespace lanternby
