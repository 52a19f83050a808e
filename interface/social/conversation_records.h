// The records of private conversations as the service sends them, validated field by field: a
// record that breaks a rule is refused whole, and with it the answer that carried it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::social {

inline constexpr char kInvalidConversationResponse[] = "invalid-conversation-response";
inline constexpr std::size_t kMessageTextLimit = 2000;
inline constexpr std::size_t kRequestTextLimit = 200;
inline constexpr std::size_t kContactNameLimit = 80;

struct ConversationMessage {
  std::string id;
  bool mine = false;
  std::string text;
  double at = 0;
  bool operator==(const ConversationMessage&) const = default;
};

// An incoming first message waiting for the user's answer.
struct ContactRequest {
  std::string messageId;
  std::string text;
  double at = 0;
  std::optional<std::string> place;  // where the sender was
  bool operator==(const ContactRequest&) const = default;
};

struct Contact {
  std::string id;  // the other person's account id
  std::string conversationId;
  std::string name;
  std::optional<std::string> avatarUrl;
  bool unread = false;
  std::vector<ConversationMessage> messages;  // the newest page
  bool hasMore = false;
  std::optional<bool> accepted;  // as the service sent it; see isAccepted
  bool waiting = false;          // the user's own first message waits for an answer
  std::optional<ContactRequest> request;
  bool operator==(const Contact&) const = default;
};

// Accepted as the service says, or, when it does not say, once messages flow outside a request.
bool isAccepted(const Contact& contact);

enum class RequestPolicy { SharingAPlace, Nobody };
std::string_view requestPolicyName(RequestPolicy policy);
std::optional<RequestPolicy> parseRequestPolicy(std::string_view text);

// UUID text of versions 1 to 5, any letter case.
bool isUuidText(std::string_view text);

using AvatarAddress = std::function<std::string(std::string_view)>;

Result<ConversationMessage> readConversationMessage(const Json& value);
Result<std::vector<ConversationMessage>> readConversationMessages(const Json& value);
Result<Contact> readContact(const Json& value, const AvatarAddress& avatarAddress);

}  // namespace lanternby::social
