/*
 * Runs the background writer against a real database in a temporary directory. Each test queues
 * messages, waits for them by flushing or by destroying the writer, then looks in the store to see
 * which were kept.
 */
#include "service/storage/room_message_writer.h"

#include <gtest/gtest.h>

#include "service/storage/account_store.h"
#include "service/storage/database.h"
#include "service/testing/temp_dir.h"

namespace lanternby {
namespace {

constexpr std::int64_t kNow = 1'718'000'000'000;

class RoomMessageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(m_dir.path() / "lanternby.db");
    ASSERT_TRUE(opened);
    m_db = std::move(*opened);
    AccountStore accounts(*m_db);
    // Messages need a sender with an account, or the store leaves them out.
    m_sender = accounts.findOrCreateByPublicKey(std::vector<std::uint8_t>(32, 1), kNow)->id;
    m_store = std::make_unique<RoomMessageStore>(*m_db);
  }

  StoredRoomMessage message(int i, std::string sender = {}) {
    return {"message-" + std::to_string(i), "reading-room", sender.empty() ? m_sender : sender,
            "hello " + std::to_string(i), kNow + i};
  }

  // Members are destroyed in reverse order: the store before the database it refers to, and the
  // database before its directory.
  testing::TempDir m_dir;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<RoomMessageStore> m_store;
  std::string m_sender;
};

TEST_F(RoomMessageWriterTest, KeepsEveryMessageEvenWhenOneCannotBeStored) {
  RoomMessageWriter writer(*m_store);
  // Message 7 names a sender without an account, so its insert adds no row while its neighbours
  // are kept.
  for (int i = 0; i < 200; ++i) writer.enqueue(message(i, i == 7 ? "no-such-account" : ""));
  writer.flush();
  for (int i = 0; i < 200; ++i) {
    auto found = m_store->find("message-" + std::to_string(i));
    if (i == 7) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->text, "hello " + std::to_string(i));
    EXPECT_EQ(found->senderId, m_sender);
  }
}

TEST_F(RoomMessageWriterTest, WritesWhatIsQueuedBeforeItGoes) {
  {
    // No flush here: leaving the scope runs the destructor, which must drain the queue. Message 49
    // is the last one queued.
    RoomMessageWriter writer(*m_store);
    for (int i = 0; i < 50; ++i) writer.enqueue(message(i));
  }
  EXPECT_TRUE(m_store->find("message-49"));
}

TEST_F(RoomMessageWriterTest, DropsMessagesOfAnAccountDeletedMeanwhile) {
  AccountStore accounts(*m_db);
  ASSERT_TRUE(accounts.markDeleted(m_sender, kNow));
  RoomMessageWriter writer(*m_store);
  writer.enqueue(message(1));
  writer.flush();
  EXPECT_FALSE(m_store->find("message-1"));
}

}  // namespace
}  // namespace lanternby
