/*
 * Stores private conversations and their messages, and decides whether a message may be sent given
 * the state the pair is in. Ids are sorted before a pair is stored or looked up, so both people
 * reach the same row. There is no timer for old requests: between() and of() delete a lapsed one
 * when they meet it, and send(), accept() and ignore() look the pair up through between(). Public
 * methods take the lock and call each other while holding it, so one thread must be able to take
 * it again; selectBetween() and insertMessage() rely on their caller's lock.
 */
#include "service/storage/conversation_store.h"

#include "common/detail.h"
#include "common/text.h"
#include "service/base/random.h"
#include "service/storage/database.h"

#include <algorithm>
#include <cstdint>

namespace lanternby {

namespace {

// The order is a contract with readConversation(), which reads by position. A column added or
// moved here needs the same change there.
constexpr std::string_view kConversationColumns =
    "id, first_id, second_id, state, requester_id, request_place, ignored, first_read_seq, second_read_seq, "
    "created_at_ms, updated_at_ms";

Conversation readConversation(const Statement& row) {
  Conversation c;
  c.id = row.text(0);
  c.firstId = row.text(1);
  c.secondId = row.text(2);
  // Any state other than "accepted" is treated as a request still waiting.
  c.accepted = row.text(3) == "accepted";
  c.requesterId = row.text(4);
  c.requestPlace = row.optionalText(5);
  c.ignored = row.integer(6) != 0;
  c.firstReadSeq = row.integer(7);
  c.secondReadSeq = row.integer(8);
  c.createdAtMs = row.integer(9);
  c.updatedAtMs = row.integer(10);
  return c;
}

// Expects seq, id, sender_id, text and at_ms as the first five columns. A query may add more after
// them, as byClientMessageId() does with conversation_id at position 5.
ConversationMessageRecord readMessage(const Statement& row) {
  return {row.integer(0), row.text(1), row.text(2), row.text(3), row.integer(4)};
}

// Sorts the two ids, so ("b", "a") and ("a", "b") both give ("a", "b"). The result only views the
// arguments, which have to outlive it.
std::pair<std::string_view, std::string_view> ordered(std::string_view a, std::string_view b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace

ConversationStore::ConversationStore(Database& db) : m_db(db) {}

// Age counts from creation, not from the last update. A request aged exactly 604,800,000 ms still
// stands and one millisecond more ends it; an accepted conversation never lapses.
bool ConversationStore::lapsed(const Conversation& c, std::int64_t nowMs) const {
  return !c.accepted && nowMs - c.createdAtMs > kRequestLifetimeMs;
}

// Returns the row as stored, even a lapsed request. Callers that must not see those go through
// between().
std::optional<Conversation> ConversationStore::selectBetween(std::string_view a, std::string_view b) {
  auto [first, second] = ordered(a, b);
  Statement statement = m_db.prepare(std::string("SELECT ") + std::string(kConversationColumns) +
                                     " FROM conversations WHERE first_id = ?1 AND second_id = ?2");
  statement.bind(1, first).bind(2, second);
  if (!statement.step()) return std::nullopt;
  return readConversation(statement);
}

std::optional<Conversation> ConversationStore::between(std::string_view a, std::string_view b, std::int64_t nowMs) {
  auto guard = m_db.lock();
  auto found = selectBetween(a, b);
  // Reading has a side effect here: the lapsed request is deleted, which frees the pair for a new
  // first message.
  if (found && lapsed(*found, nowMs)) {
    removeBetween(a, b);
    return std::nullopt;
  }
  return found;
}

std::vector<Conversation> ConversationStore::of(std::string_view accountId, std::int64_t nowMs) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(std::string("SELECT ") + std::string(kConversationColumns) +
                                     " FROM conversations WHERE first_id = ?1 OR second_id = ?1 "
                                     "ORDER BY updated_at_ms DESC, rowid DESC");
  statement.bind(1, accountId);
  std::vector<Conversation> found;
  // Lapsed rows are collected first and deleted after the loop, because the loop is still stepping
  // through the table the deletes would change.
  std::vector<Conversation> expired;
  while (statement.step()) {
    Conversation c = readConversation(statement);
    (lapsed(c, nowMs) ? expired : found).push_back(std::move(c));
  }
  for (const auto& c : expired) removeBetween(c.firstId, c.secondId);
  return found;
}

// The lookup includes the sender, so the same client message id used by two people means two
// separate messages.
std::optional<ConversationStore::Stored> ConversationStore::byClientMessageId(std::string_view senderId,
                                                                              std::string_view clientMessageId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT seq, id, sender_id, text, at_ms, conversation_id FROM conversation_messages "
      "WHERE sender_id = ?1 AND client_message_id = ?2");
  statement.bind(1, senderId).bind(2, clientMessageId);
  if (!statement.step()) return std::nullopt;
  ConversationMessageRecord message = readMessage(statement);
  std::string conversationId = statement.text(5);
  Statement owner =
      m_db.prepare(std::string("SELECT ") + std::string(kConversationColumns) + " FROM conversations WHERE id = ?1");
  owner.bind(1, conversationId);
  // A message whose conversation row is gone counts as not stored.
  if (!owner.step()) return std::nullopt;
  return Stored{readConversation(owner), std::move(message)};
}

// Adds the message, then moves the conversation's activity time and the sender's read mark. send()
// calls it inside its transaction, so neither change is kept without the other.
ApiResult<void> ConversationStore::insertMessage(const Conversation& c, const OutgoingMessage& message,
                                                 std::int64_t nowMs) {
  Statement statement = m_db.prepare(
      "INSERT INTO conversation_messages (id, conversation_id, sender_id, text, at_ms, client_message_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  statement.bind(1, randomUuid())
      .bind(2, c.id)
      .bind(3, message.senderId)
      .bind(4, message.text)
      .bind(5, nowMs)
      .bind(6, message.clientMessageId);
  // The update below takes the new message's number from last_insert_rowid(), so it may run only
  // after this insert succeeded, with no other insert between them. hasUnread() later compares
  // that number with seq.
  if (auto inserted = statement.run(); !inserted) return inserted;
  // Writing is also reading: the sender has seen everything up to their own message.
  Statement read = m_db.prepare(
      "UPDATE conversations SET updated_at_ms = ?2, "
      "first_read_seq = CASE WHEN first_id = ?3 THEN last_insert_rowid() ELSE first_read_seq END, "
      "second_read_seq = CASE WHEN second_id = ?3 THEN last_insert_rowid() ELSE second_read_seq END "
      "WHERE id = ?1");
  read.bind(1, c.id).bind(2, nowMs).bind(3, message.senderId);
  return read.run();
}

// Works in three stages: answer a repeat from storage, settle the conversation's state (create,
// accept or refuse), then store the message. The lock is held throughout, so the state cannot
// change between the check and the write.
ApiResult<ConversationStore::Stored> ConversationStore::send(const OutgoingMessage& message, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // Repeats are looked for before any rule is applied. Otherwise a client that retries its first
  // message after losing the answer would get "conversation-request-pending" instead of the
  // message it already stored.
  if (auto stored = byClientMessageId(message.senderId, message.clientMessageId)) {
    const auto& c = stored->conversation;
    // The stored pair is in id order, so the sender may be on either side. Only the pair is
    // compared: a repeat with a different text gets the stored text back.
    bool samePair = (c.firstId == message.senderId && c.secondId == message.recipientId) ||
                    (c.secondId == message.senderId && c.firstId == message.recipientId);
    if (!samePair) return apiError("client-message-id-reused", 409);
    return *stored;
  }

  // The conversation row, the acceptance, the message and the read mark are committed together at
  // the end. between() may also delete a lapsed request inside this transaction, and the message
  // then has to pass the rules for a first one.
  Database::Transaction transaction(m_db);
  std::optional<Conversation> existing = between(message.senderId, message.recipientId, nowMs);
  if (!existing) {
    // A first message: a request, under the recipient's rules.
    if (!message.sharedPlaceName) return apiError("conversation-not-together", 409);
    // When several rules fail, the order of these checks decides which code the sender gets: the
    // shared place first, then the recipient's policy, the length and the link.
    if (!message.recipientTakesRequests) return apiError("conversation-requests-closed", 403);
    // The limit is in code points, not bytes: 200 letters of two UTF-8 bytes each make 400 bytes
    // and pass, while 201 plain letters are refused.
    if (text::codePointCount(message.text) > kRequestMaxCodePoints)
      return apiError("invalid-conversation-message", 400);
    if (containsLink(message.text)) return apiError("conversation-request-link", 400);
    auto [first, second] = ordered(message.senderId, message.recipientId);
    Statement create = m_db.prepare(
        "INSERT INTO conversations (id, first_id, second_id, state, requester_id, request_place, created_at_ms, "
        "updated_at_ms) VALUES (?1, ?2, ?3, 'requested', ?4, ?5, ?6, ?6)");
    create.bind(1, randomUuid())
        .bind(2, first)
        .bind(3, second)
        .bind(4, message.senderId)
        .bind(5, message.sharedPlaceName)
        .bind(6, nowMs);
    LANTERNBY_TRY(create.run());
    // Read back to get the generated id and the columns the insert left to their defaults, such as
    // the read marks.
    existing = selectBetween(message.senderId, message.recipientId);
    if (!existing) return apiError("storage-failed", 500);
  } else if (!existing->accepted) {
    // A requester gets one message until there is an answer. The code is the same when the request
    // was ignored, so the refusal does not give that away.
    if (existing->requesterId == message.senderId) return apiError("conversation-request-pending", 409);
    // They asked first and this person writes back: that is a yes.
    Statement accept =
        m_db.prepare("UPDATE conversations SET state = 'accepted', ignored = 0, updated_at_ms = ?2 WHERE id = ?1");
    accept.bind(1, existing->id).bind(2, nowMs);
    LANTERNBY_TRY(accept.run());
    existing->accepted = true;
    existing->ignored = false;
  }

  LANTERNBY_TRY(insertMessage(*existing, message, nowMs));
  LANTERNBY_TRY(transaction.commit());
  // Loaded again after the commit, so the caller gets the message's seq and the conversation with
  // its new read mark and activity time. A repeat of the same message is answered through the same
  // lookup.
  auto stored = byClientMessageId(message.senderId, message.clientMessageId);
  if (!stored) return apiError("storage-failed", 500);
  return *stored;
}

ApiResult<Conversation> ConversationStore::accept(std::string_view recipientId, std::string_view requesterId,
                                                  std::int64_t nowMs) {
  auto guard = m_db.lock();
  auto c = between(recipientId, requesterId, nowMs);
  // The requester test keeps people from accepting their own request: if Ann asked Bob,
  // accept(Ann, Bob) finds Ann as requester where Bob is expected, and answers 409.
  if (!c || c->accepted || c->requesterId != requesterId) return apiError("conversation-no-request", 409);
  Statement statement =
      m_db.prepare("UPDATE conversations SET state = 'accepted', ignored = 0, updated_at_ms = ?2 WHERE id = ?1");
  statement.bind(1, c->id).bind(2, nowMs);
  LANTERNBY_TRY(statement.run());
  c->accepted = true;
  c->ignored = false;
  // The copy was read before the update, so the three changed fields are set by hand to match the
  // row.
  c->updatedAtMs = nowMs;
  return *c;
}

ApiResult<void> ConversationStore::ignore(std::string_view recipientId, std::string_view requesterId,
                                          std::int64_t nowMs) {
  auto guard = m_db.lock();
  auto c = between(recipientId, requesterId, nowMs);
  // An ignored request still passes this test, so ignoring twice succeeds and the recipient can
  // still accept later, which clears the mark.
  if (!c || c->accepted || c->requesterId != requesterId) return apiError("conversation-no-request", 409);
  // The requester is not told: their side keeps waiting until the request lapses.
  Statement statement = m_db.prepare("UPDATE conversations SET ignored = 1 WHERE id = ?1");
  statement.bind(1, c->id);
  return statement.run();
}

bool ConversationStore::removeBetween(std::string_view a, std::string_view b) {
  auto guard = m_db.lock();
  auto [first, second] = ordered(a, b);
  Statement statement = m_db.prepare("DELETE FROM conversations WHERE first_id = ?1 AND second_id = ?2");
  statement.bind(1, first).bind(2, second);
  // The change count belongs to the latest statement on the connection, so it is read at once,
  // under the lock. False means either that no row matched or that the delete failed.
  return statement.run() && m_db.changes() > 0;
}

// Makes no lapse check, so a lapsed request that has not been deleted yet still contributes its
// other person.
std::vector<std::string> ConversationStore::partnersOf(std::string_view accountId) {
  auto guard = m_db.lock();
  Statement select = m_db.prepare(
      "SELECT CASE WHEN first_id = ?1 THEN second_id ELSE first_id END FROM conversations "
      "WHERE first_id = ?1 OR second_id = ?1");
  select.bind(1, accountId);
  std::vector<std::string> others;
  while (select.step()) others.push_back(select.text(0));
  return others;
}

// The newest seq is taken from the table, not from `c`, so messages that arrived after `c` was
// loaded are marked too. With no messages the mark becomes 0, and an account outside the pair
// changes neither mark.
ApiResult<void> ConversationStore::markRead(const Conversation& c, std::string_view accountId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "UPDATE conversations SET "
      "first_read_seq = CASE WHEN first_id = ?2 THEN latest ELSE first_read_seq END, "
      "second_read_seq = CASE WHEN second_id = ?2 THEN latest ELSE second_read_seq END "
      "FROM (SELECT COALESCE(MAX(seq), 0) AS latest FROM conversation_messages WHERE conversation_id = ?1) "
      "WHERE id = ?1");
  statement.bind(1, c.id).bind(2, accountId);
  return statement.run();
}

MessagePage ConversationStore::page(std::string_view conversationId, std::optional<std::int64_t> beforeSeq, int limit) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT seq, id, sender_id, text, at_ms FROM conversation_messages "
      "WHERE conversation_id = ?1 AND seq < ?2 ORDER BY seq DESC LIMIT ?3");
  // One row more than the page is requested: for a limit of 50, a 51st row proves that older
  // messages exist. The bound is exclusive, so passing the seq of the oldest message shown does
  // not repeat it.
  statement.bind(1, conversationId).bind(2, beforeSeq.value_or(INT64_MAX)).bind(3, std::int64_t(limit) + 1);
  MessagePage page;
  while (statement.step()) page.messages.push_back(readMessage(statement));
  if (page.messages.size() > std::size_t(limit)) {
    page.hasMore = true;
    // Rows arrive newest first, so the extra one at the end is the oldest. It must go before the
    // reverse below, which would move it to the front.
    page.messages.pop_back();
  }
  std::reverse(page.messages.begin(), page.messages.end());
  return page;
}

std::optional<ConversationMessageRecord> ConversationStore::message(std::string_view conversationId,
                                                                    std::string_view messageId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT seq, id, sender_id, text, at_ms FROM conversation_messages WHERE conversation_id = ?1 AND id = ?2");
  // The conversation is part of the match, so a message id from another conversation finds
  // nothing.
  statement.bind(1, conversationId).bind(2, messageId);
  if (!statement.step()) return std::nullopt;
  return readMessage(statement);
}

std::optional<ConversationMessageRecord> ConversationStore::firstMessage(std::string_view conversationId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT seq, id, sender_id, text, at_ms FROM conversation_messages WHERE conversation_id = ?1 "
      "ORDER BY seq LIMIT 1");
  statement.bind(1, conversationId);
  if (!statement.step()) return std::nullopt;
  return readMessage(statement);
}

// The read mark comes from the `c` passed in, not from the table. After markRead() or send() the
// caller needs a freshly loaded conversation, or the answer is out of date.
bool ConversationStore::hasUnread(const Conversation& c, std::string_view accountId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT 1 FROM conversation_messages WHERE conversation_id = ?1 AND sender_id != ?2 AND seq > ?3 LIMIT 1");
  statement.bind(1, c.id).bind(2, accountId).bind(3, c.readSeqOf(accountId));
  return statement.step();
}

}  // namespace lanternby
