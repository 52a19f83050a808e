#pragma once

// Request bodies of the conversation endpoints, read with every rule checked.

#include "service/base/result.h"

#include <string>
#include <string_view>

namespace lanternby {

// POST "/v1/conversations/messages": {accountId, text, clientMessageId}. The text is trimmed and
// holds 1 to 2000 code points with no control characters but line feeds; the ids are UUIDs
// (lower-cased). "invalid-conversation-message" (400).
struct SendMessageRequest {
  std::string accountId;
  std::string text;
  std::string clientMessageId;
};
ApiResult<SendMessageRequest> parseSendMessageRequest(std::string_view body);

// POST "/v1/conversations/{accountId}/answer": {answer} of "accept", "ignore" or "block".
// "invalid-conversation-answer" (400).
enum class RequestAnswer { Accept, Ignore, Block };
ApiResult<RequestAnswer> parseRequestAnswer(std::string_view body);

// PUT "/v1/me/conversation-policy": {policy} of "sharing-a-place" or "nobody".
// "invalid-conversation-policy" (400).
ApiResult<std::string> parseConversationPolicy(std::string_view body);

}  // namespace lanternby
