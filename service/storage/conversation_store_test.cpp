/*
 * Runs the conversation store against a real database in a temporary directory, with two accounts
 * made afresh for each test. Times are passed in as numbers around kNow, so paging, read marks and
 * the one-week limit are tested without waiting.
 */
#include "service/storage/conversation_store.h"

#include "service/base/random.h"
#include "service/storage/account_store.h"
#include "service/storage/database.h"
#include "service/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

constexpr std::int64_t kNow = 1'718'000'000'000;

class ConversationStoreTest : public ::testing::Test {
 protected:
  // The database is opened first because both stores are built on it, and the accounts come last
  // because person() needs the account store.
  void SetUp() override {
    auto opened = Database::open(m_dir.path() / "lanternby.db");
    ASSERT_TRUE(opened) << opened.error().code;
    m_db = std::move(*opened);
    m_accounts = std::make_unique<AccountStore>(*m_db);
    m_store = std::make_unique<ConversationStore>(*m_db);
    m_ann = person(1);
    m_bob = person(2);
  }

  // The key is 32 copies of `fill`, so different numbers stand for different people.
  std::string person(std::uint8_t fill) {
    auto account = m_accounts->findOrCreateByPublicKey(std::vector<std::uint8_t>(32, fill), kNow);
    EXPECT_TRUE(account);
    return account ? account->id : "";
  }

  // A fresh client message id makes each call a new message rather than a repeat, and the place
  // name lets a first message through as a request.
  OutgoingMessage message(const std::string& from, const std::string& to, std::string text) {
    OutgoingMessage out;
    out.senderId = from;
    out.recipientId = to;
    out.text = std::move(text);
    out.clientMessageId = randomUuid();
    out.sharedPlaceName = "Quiet Vale";
    return out;
  }

  // An accepted conversation between Ann and Bob.
  Conversation accepted() {
    EXPECT_TRUE(m_store->send(message(m_ann, m_bob, "hello"), kNow));
    auto c = m_store->accept(m_bob, m_ann, kNow);
    EXPECT_TRUE(c);
    return *c;
  }

  // Members are destroyed in reverse order: the stores go before the database they use, and the
  // database before its directory.
  testing::TempDir m_dir;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<AccountStore> m_accounts;
  std::unique_ptr<ConversationStore> m_store;
  std::string m_ann, m_bob;
};

TEST_F(ConversationStoreTest, HistoryPagesGoBackFiftyAtATimeOldestFirst) {
  Conversation c = accepted();
  // "hello" plus messages 1 to 119 make 120, which split into pages of 50, 50 and 20. Odd numbers
  // come from Bob and even ones from Ann.
  for (int i = 1; i < 120; ++i)
    ASSERT_TRUE(
        m_store->send(message(i % 2 ? m_bob : m_ann, i % 2 ? m_ann : m_bob, "message " + std::to_string(i)), kNow + i));
  MessagePage newest = m_store->page(c.id, std::nullopt);
  ASSERT_EQ(newest.messages.size(), 50u);
  EXPECT_TRUE(newest.hasMore);
  EXPECT_EQ(newest.messages.front().text, "message 70");
  EXPECT_EQ(newest.messages.back().text, "message 119");

  MessagePage earlier = m_store->page(c.id, newest.messages.front().seq);
  ASSERT_EQ(earlier.messages.size(), 50u);
  EXPECT_EQ(earlier.messages.back().text, "message 69");
  EXPECT_TRUE(earlier.hasMore);

  MessagePage oldest = m_store->page(c.id, earlier.messages.front().seq);
  ASSERT_EQ(oldest.messages.size(), 20u);  // "hello" and messages 1 to 19
  EXPECT_EQ(oldest.messages.front().text, "hello");
  EXPECT_FALSE(oldest.hasMore);
}

TEST_F(ConversationStoreTest, ReadStateFollowsTheOtherPersonsMessagesOnly) {
  Conversation c = accepted();
  // Accepting does not mark the request as read, so Ann's "hello" is still unread for Bob.
  EXPECT_TRUE(m_store->hasUnread(*m_store->between(m_ann, m_bob, kNow), m_bob));
  EXPECT_FALSE(m_store->hasUnread(*m_store->between(m_ann, m_bob, kNow), m_ann));  // her own message

  ASSERT_TRUE(m_store->markRead(c, m_bob));
  EXPECT_FALSE(m_store->hasUnread(*m_store->between(m_ann, m_bob, kNow), m_bob));
  // Bob writing back leaves him read and makes Ann's side unread.
  ASSERT_TRUE(m_store->send(message(m_bob, m_ann, "hi"), kNow + 1));
  // Loaded again because hasUnread() trusts the marks in the object it is given.
  auto now = *m_store->between(m_ann, m_bob, kNow);
  EXPECT_FALSE(m_store->hasUnread(now, m_bob));
  EXPECT_TRUE(m_store->hasUnread(now, m_ann));
}

TEST_F(ConversationStoreTest, WritingBackToARequestAcceptsItAndAnOldRequestLapses) {
  ASSERT_TRUE(m_store->send(message(m_ann, m_bob, "hello"), kNow));
  ASSERT_TRUE(m_store->send(message(m_bob, m_ann, "oh hi"), kNow + 1));
  EXPECT_TRUE(m_store->between(m_ann, m_bob, kNow)->accepted);

  std::string cy = person(3);
  ASSERT_TRUE(m_store->send(message(cy, m_ann, "anyone?"), kNow));
  // Both sides of the limit are tested: at exactly one week the request is still there, one
  // millisecond later it is not.
  EXPECT_TRUE(m_store->between(cy, m_ann, kNow + ConversationStore::kRequestLifetimeMs));
  std::int64_t later = kNow + ConversationStore::kRequestLifetimeMs + 1;
  EXPECT_FALSE(m_store->between(cy, m_ann, later));
  // Gone for good: a new first message starts again.
  auto again = m_store->send(message(cy, m_ann, "me again"), later);
  ASSERT_TRUE(again) << again.error().code;
  // Had the lapsed row stayed, this send would have been refused as a second message from the
  // requester.
  EXPECT_FALSE(again->conversation.accepted);
}

}  // namespace
}  // namespace lanternby
