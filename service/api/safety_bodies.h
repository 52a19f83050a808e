#pragma once

// Request bodies of the personal mutes and the reports, read with every rule checked.

#include "service/base/result.h"
#include "service/storage/mute_store.h"

#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

// PUT "/v1/me/mutes/{accountId}": {reactions, roomMessages, hideFromRoomConversation}, three
// booleans, at least one of the first two true. "invalid-personal-mute" (400).
ApiResult<MuteSettings> parseMuteRequest(std::string_view body);

inline constexpr std::size_t kReportNoteMax = 300;

// POST "/v1/reports": {accountId, category, note, block, messageId? | conversationMessageId?}.
// The category is one of the report reasons; the note is trimmed, at most 300 code points, may be
// empty; at most one piece of evidence. "invalid-report" (400).
struct ReportRequest {
  std::string accountId;  // lower case
  std::string category;
  std::string note;
  bool block = false;
  std::optional<std::string> roomMessageId;          // lower case
  std::optional<std::string> conversationMessageId;  // lower case
};
ApiResult<ReportRequest> parseReportRequest(std::string_view body);

}  // namespace lanternby
