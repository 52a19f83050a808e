#pragma once

// Private conversations between two accounts and their messages. A conversation begins as a
// request (the requester's first message); the recipient accepts it, ignores it (it leaves their
// list; the requester keeps waiting) or blocks (it is removed). Every rule that depends on the
// stored state is applied here under one lock, so two people writing to each other at the same
// moment cannot make two conversations.

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct ConversationMessageRecord {
  std::int64_t seq = 0;  // storage order, used for paging and read state
  std::string id;
  std::string senderId;
  std::string text;
  std::int64_t atMs = 0;
};

struct Conversation {
  std::string id;
  std::string firstId;  // the pair, in id order
  std::string secondId;
  bool accepted = false;
  std::string requesterId;
  std::optional<std::string> requestPlace;  // where they met, for the request card
  bool ignored = false;                     // the recipient ignored the request
  std::int64_t firstReadSeq = 0;
  std::int64_t secondReadSeq = 0;
  std::int64_t createdAtMs = 0;
  std::int64_t updatedAtMs = 0;

  const std::string& otherThan(std::string_view accountId) const { return accountId == firstId ? secondId : firstId; }
  std::int64_t readSeqOf(std::string_view accountId) const {
    return accountId == firstId ? firstReadSeq : secondReadSeq;
  }
  // Whether `accountId` sees it in their list: not when they ignored the request.
  bool listedFor(std::string_view accountId) const { return !(ignored && requesterId != accountId); }
};

struct MessagePage {
  std::vector<ConversationMessageRecord> messages;  // oldest first
  bool hasMore = false;                             // older messages exist
};

// One message someone sends to another person.
struct OutgoingMessage {
  std::string senderId;
  std::string recipientId;
  std::string text;  // already checked: 1 to 2000 code points, no control characters but line feeds
  std::string clientMessageId;
  // Decided by the caller, who can see the presence channel and the recipient's account.
  std::optional<std::string> sharedPlaceName;  // both seated in this place now
  bool recipientTakesRequests = true;          // recipient's policy is "sharing-a-place"
};

class ConversationStore {
 public:
  static constexpr int kPageSize = 50;
  static constexpr std::size_t kRequestMaxCodePoints = 200;
  static constexpr std::size_t kMessageMaxCodePoints = 2000;
  // An unanswered request lapses after a week, so a requester is not kept waiting for ever.
  static constexpr std::int64_t kRequestLifetimeMs = 7LL * 24 * 3600 * 1000;

  explicit ConversationStore(Database&);

  std::optional<Conversation> between(std::string_view a, std::string_view b, std::int64_t nowMs);
  // Every conversation of the account, the most recently active first.
  std::vector<Conversation> of(std::string_view accountId, std::int64_t nowMs);

  // The message this sender already stored under this client message id, with its conversation.
  struct Stored {
    Conversation conversation;
    ConversationMessageRecord message;
  };
  std::optional<Stored> byClientMessageId(std::string_view senderId, std::string_view clientMessageId);

  // Stores the message under the rules of the conversation's state. Refusals:
  // "conversation-request-pending", "conversation-not-together", "conversation-requests-closed",
  // "conversation-request-link", "invalid-conversation-message" (a first message above 200).
  // A message the sender already stored (same client message id) is given back, not stored again.
  ApiResult<Stored> send(const OutgoingMessage&, std::int64_t nowMs);

  // The recipient's answers to a request from `requesterId`: "conversation-no-request" (409)
  // when there is no such request waiting.
  ApiResult<Conversation> accept(std::string_view recipientId, std::string_view requesterId, std::int64_t nowMs);
  ApiResult<void> ignore(std::string_view recipientId, std::string_view requesterId, std::int64_t nowMs);

  // True when there was one.
  bool removeBetween(std::string_view a, std::string_view b);
  // The other people of every conversation of the account.
  std::vector<std::string> partnersOf(std::string_view accountId);

  // Everything in it up to now counts as seen by the account.
  ApiResult<void> markRead(const Conversation&, std::string_view accountId);

  // The newest page before the message `beforeSeq` (all when nothing).
  MessagePage page(std::string_view conversationId, std::optional<std::int64_t> beforeSeq, int limit = kPageSize);
  std::optional<ConversationMessageRecord> message(std::string_view conversationId, std::string_view messageId);
  std::optional<ConversationMessageRecord> firstMessage(std::string_view conversationId);
  // Whether the other person wrote anything the account has not seen.
  bool hasUnread(const Conversation&, std::string_view accountId);

 private:
  std::optional<Conversation> selectBetween(std::string_view a, std::string_view b);
  ApiResult<void> insertMessage(const Conversation&, const OutgoingMessage&, std::int64_t nowMs);
  bool lapsed(const Conversation&, std::int64_t nowMs) const;

  Database& m_db;
};

}  // namespace lanternby
