/*
 * Turns the JSON bodies of mute and report requests into typed values. Each parser reads its
 * members as optionals, refuses the body with one error code whatever rule failed, and builds its
 * result only after the checks have passed.
 */
#include "service/api/safety_bodies.h"

#include "common/text.h"
#include "service/base/json.h"
#include "service/base/random.h"
#include "service/base/text.h"

#include <array>

namespace lanternby {

namespace {

constexpr std::array<std::string_view, 4> kReportReasons = {"Harassment", "Inappropriate profile", "Spam", "Other"};

// An optional UUID member: absent or null is none; anything else must be a UUID.
bool optionalUuid(const Json& body, std::string_view key, std::optional<std::string>& out) {
  const Json* value = jsonMember(body, key);
  // Success without a value: `out` stays empty, which the caller reads as no evidence given.
  if (!value || value->is_null()) return true;
  if (!value->is_string() || !isUuid(value->get<std::string>())) return false;
  out = text::asciiLower(value->get<std::string>());
  return true;
}

}  // namespace

ApiResult<MuteSettings> parseMuteRequest(std::string_view body) {
  auto json = parseJsonObject(body);
  auto reactions = json ? jsonBool(*json, "reactions") : std::nullopt;
  auto roomMessages = json ? jsonBool(*json, "roomMessages") : std::nullopt;
  auto hide = json ? jsonBool(*json, "hideFromRoomConversation") : std::nullopt;
  // The emptiness tests come first because the last one dereferences. A body with both `reactions`
  // and `roomMessages` false is refused even when `hideFromRoomConversation` is true.
  if (!reactions || !roomMessages || !hide || (!*reactions && !*roomMessages))
    return apiError("invalid-personal-mute", 400);
  return MuteSettings{*reactions, *roomMessages, *hide};
}

ApiResult<ReportRequest> parseReportRequest(std::string_view body) {
  auto invalid = [] { return apiError("invalid-report", 400); };
  auto json = parseJsonObject(body);
  if (!json) return invalid();
  ReportRequest report;
  auto accountId = jsonText(*json, "accountId");
  auto category = jsonText(*json, "category");
  auto note = jsonText(*json, "note");
  auto block = jsonBool(*json, "block");
  if (!accountId || !isUuid(*accountId) || !category || !note || !block) return invalid();
  bool knownReason = false;
  for (std::string_view reason : kReportReasons) knownReason = knownReason || *category == reason;
  if (!knownReason) return invalid();
  // A view into `note`, not a copy. The limit applies after trimming, so 300 code points with
  // spaces around them still pass.
  std::string_view trimmed = text::trim(*note);
  if (text::codePointCount(trimmed) > kReportNoteMax || !service_text::isValidUtf8(trimmed)) return invalid();
  // Steps by whole code points, which relies on the UTF-8 check above. A newline is the one
  // control character a note may hold.
  for (std::size_t at = 0; at < trimmed.size();) {
    auto decoded = text::decodeAt(trimmed, at);
    if (service_text::isControlCharacter(decoded.codePoint) && decoded.codePoint != U'\n') return invalid();
    at += decoded.length;
  }
  // The two calls fill their fields before the last test, so it can see whether both ids were
  // given.
  if (!optionalUuid(*json, "messageId", report.roomMessageId) ||
      !optionalUuid(*json, "conversationMessageId", report.conversationMessageId) ||
      (report.roomMessageId && report.conversationMessageId))
    return invalid();
  // Lower case gives one spelling for an id that may arrive in either case.
  report.accountId = text::asciiLower(*accountId);
  report.category = *category;
  report.note = std::string(trimmed);
  report.block = *block;
  return report;
}

}  // namespace lanternby
