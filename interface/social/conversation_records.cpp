/*
 * Turns the service's JSON into contacts, messages and requests, checking as it reads. readContact
 * is the outer reader and calls the message and request readers for its nested parts; the first
 * broken rule returns an error at once, so a half-filled record is never handed out. The error's
 * detail names the field that failed, as in "contact.name".
 */
#include "conversation_records.h"

#include "interface/core/api/json_fields.h"
#include "common/text.h"

namespace lanternby::social {
namespace {

namespace fields = json_fields;

Error invalid(std::string detail) { return makeError(kInvalidConversationResponse, std::move(detail)); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> uuidMember(const Json& object, std::string_view key) {
  auto value = fields::text(object, key);
  if (!value || !isUuidText(*value)) return std::nullopt;
  return value;
}

std::optional<double> timeMember(const Json& object, std::string_view key) {
  auto value = fields::finiteNumber(object, key);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

// Reads the nested request of a contact. The place may be absent and then stays empty, but a place
// that cannot be read as text refuses the request, and through it the contact.
Result<ContactRequest> readRequest(const Json& value) {
  if (!value.is_object()) return invalid("request");
  ContactRequest request;
  auto messageId = uuidMember(value, "messageId");
  if (!messageId) return invalid("request.messageId");
  request.messageId = *messageId;
  auto text = fields::text(value, "text");
  if (!text || text::codePointCount(*text) > kRequestTextLimit) return invalid("request.text");
  request.text = *text;
  auto at = fields::finiteNumber(value, "at");
  if (!at) return invalid("request.at");
  request.at = *at;
  if (fields::has(value, "place")) {
    auto place = fields::text(value, "place");
    if (!place) return invalid("request.place");
    request.place = *place;
  }
  return request;
}

}  // namespace

// The service's own word wins, even over the other fields. Without it, a contact with one message,
// not waiting and with no request counts as accepted, while an empty thread does not.
bool isAccepted(const Contact& contact) {
  if (contact.accepted) return *contact.accepted;
  return !contact.waiting && !contact.request && !contact.messages.empty();
}

std::string_view requestPolicyName(RequestPolicy policy) {
  return policy == RequestPolicy::Nobody ? "nobody" : "sharing-a-place";
}

// The inverse of requestPolicyName, so the two must keep the same spellings. An unknown text gives
// nullopt and leaves the choice of a default to the caller.
std::optional<RequestPolicy> parseRequestPolicy(std::string_view text) {
  if (text == "nobody") return RequestPolicy::Nobody;
  if (text == "sharing-a-place") return RequestPolicy::SharingAPlace;
  return std::nullopt;
}

bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  // Index 14 holds the version digit and index 19 the variant. Both are already known to be hex
  // digits, so setting bit 0x20 turns 'A' into 'a' and leaves '8' and '9' as they are.
  if (text[14] < '1' || text[14] > '5') return false;
  char variant = static_cast<char>(text[19] | 0x20);
  return variant == '8' || variant == '9' || variant == 'a' || variant == 'b';
}

Result<ConversationMessage> readConversationMessage(const Json& value) {
  if (!value.is_object()) return invalid("message");
  ConversationMessage message;
  auto id = uuidMember(value, "id");
  if (!id) return invalid("message.id");
  message.id = *id;
  auto mine = fields::boolean(value, "mine");
  if (!mine) return invalid("message.mine");
  message.mine = *mine;
  auto text = fields::text(value, "text");
  if (!text) return invalid("message.text");
  // Lengths count code points, not bytes, so an emoji of four bytes uses up one of the 2000. An
  // empty text is refused.
  std::size_t length = text::codePointCount(*text);
  if (length < 1 || length > kMessageTextLimit) return invalid("message.text");
  message.text = *text;
  auto at = timeMember(value, "at");
  if (!at) return invalid("message.at");
  message.at = *at;
  return message;
}

Result<std::vector<ConversationMessage>> readConversationMessages(const Json& value) {
  if (!value.is_array()) return invalid("messages");
  std::vector<ConversationMessage> messages;
  messages.reserve(value.size());
  // LANTERNBY_TRY returns the first error from here, so one bad message refuses the whole list. An
  // empty array is a valid, empty list.
  for (const Json& item : value) messages.push_back(LANTERNBY_TRY(readConversationMessage(item)));
  return messages;
}

Result<Contact> readContact(const Json& value, const AvatarAddress& avatarAddress) {
  if (!value.is_object()) return invalid("contact");
  Contact contact;
  auto id = uuidMember(value, "id");
  if (!id) return invalid("contact.id");
  contact.id = *id;
  auto conversationId = uuidMember(value, "conversationId");
  if (!conversationId) return invalid("contact.conversationId");
  contact.conversationId = *conversationId;
  auto name = fields::text(value, "name");
  if (!name || text::codePointCount(*name) > kContactNameLimit) return invalid("contact.name");
  contact.name = *name;
  // An absent, null or empty avatar address leaves the contact without one, while any other
  // non-text value refuses it. When no avatarAddress function is given, the address is kept as it
  // was sent.
  if (const Json* avatar = fields::member(value, "avatarUrl"); avatar && !avatar->is_null()) {
    const std::string* address = fields::textOf(avatar);
    if (!address) return invalid("contact.avatarUrl");
    if (!address->empty()) contact.avatarUrl = avatarAddress ? avatarAddress(*address) : *address;
  }
  contact.unread = fields::isTrue(value, "unread");
  // A missing list leaves the messages empty. A null one is not an array and is refused, unlike a
  // null avatarUrl or request.
  if (const Json* messages = fields::member(value, "messages"))
    contact.messages = LANTERNBY_TRY(readConversationMessages(*messages));
  contact.hasMore = fields::isTrue(value, "hasMore");
  // Left empty when the service says nothing, so that isAccepted can tell silence from a plain
  // false.
  if (fields::has(value, "accepted")) {
    auto accepted = fields::boolean(value, "accepted");
    if (!accepted) return invalid("contact.accepted");
    contact.accepted = *accepted;
  }
  contact.waiting = fields::isTrue(value, "waiting");
  if (const Json* request = fields::member(value, "request"); request && !request->is_null())
    contact.request = LANTERNBY_TRY(readRequest(*request));
  return contact;
}

}  // namespace lanternby::social
