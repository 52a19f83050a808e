/*
 * Reads the bodies of the conversation endpoints: a message to send, an answer to a request, and a
 * policy. Broken JSON, a missing member and a forbidden value all give the endpoint's single error
 * code.
 */
#include "service/api/conversation_bodies.h"

#include "common/text.h"
#include "service/base/json.h"
#include "service/base/random.h"
#include "service/base/text.h"
#include "service/storage/conversation_store.h"

namespace lanternby {

ApiResult<SendMessageRequest> parseSendMessageRequest(std::string_view body) {
  auto invalid = [] { return apiError("invalid-conversation-message", 400); };
  auto json = parseJsonObject(body);
  if (!json) return invalid();
  auto accountId = jsonText(*json, "accountId");
  auto text = jsonText(*json, "text");
  auto clientMessageId = jsonText(*json, "clientMessageId");
  if (!accountId || !isUuid(*accountId) || !clientMessageId || !isUuid(*clientMessageId) || !text) return invalid();
  // Does the cleaning and the length check in one step; no result means the text is refused.
  auto message = service_text::messageText(*text, ConversationStore::kMessageMaxCodePoints);
  if (!message) return invalid();
  // Ids are lowered so that one UUID sent in different letter case still matches as text.
  return SendMessageRequest{text::asciiLower(*accountId), std::move(*message), text::asciiLower(*clientMessageId)};
}

ApiResult<RequestAnswer> parseRequestAnswer(std::string_view body) {
  auto json = parseJsonObject(body);
  // An unreadable body becomes an empty optional, which equals none of the words below and so
  // falls through to the error. The words must match exactly, letter case included.
  auto answer = json ? jsonText(*json, "answer") : std::nullopt;
  if (answer == "accept") return RequestAnswer::Accept;
  if (answer == "ignore") return RequestAnswer::Ignore;
  if (answer == "block") return RequestAnswer::Block;
  return apiError("invalid-conversation-answer", 400);
}

ApiResult<std::string> parseConversationPolicy(std::string_view body) {
  auto json = parseJsonObject(body);
  auto policy = json ? jsonText(*json, "policy") : std::nullopt;
  if (policy == "sharing-a-place" || policy == "nobody") return *policy;
  return apiError("invalid-conversation-policy", 400);
}

}  // namespace lanternby
