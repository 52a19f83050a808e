/*
 * Checks the account store against a real database file, together with the avatar and block stores
 * that share its tables. Each test gets its own directory and database, and creates accounts from
 * keys made of one repeated byte. Time is passed in as offsets from a fixed moment and never read
 * from a clock, so limits can be checked to the millisecond.
 */
#include "service/storage/account_store.h"

#include "service/storage/avatar_store.h"
#include "service/storage/block_store.h"
#include "service/storage/database.h"
#include "service/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

constexpr std::int64_t kNow = 1'718'000'000'000;

// The fill byte is the identity: the same fill gives the same key and so the same account, a
// different one gives another account.
std::vector<std::uint8_t> key(std::uint8_t fill) { return std::vector<std::uint8_t>(32, fill); }
std::vector<std::uint8_t> digest(std::uint8_t fill) { return std::vector<std::uint8_t>(32, fill); }

class AccountStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(m_dir.path() / "lanternby.db");
    ASSERT_TRUE(opened) << opened.error().code;
    m_db = std::move(*opened);
    // The store is given the database by reference, so the database has to be open first.
    m_accounts = std::make_unique<AccountStore>(*m_db);
  }

  Account create(std::uint8_t fill) {
    auto account = m_accounts->findOrCreateByPublicKey(key(fill), kNow);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an Account.
    EXPECT_TRUE(account);
    return *account;
  }

  // Members are destroyed in reverse order: the store goes before the database it refers to, and
  // the database before the directory that holds its file.
  testing::TempDir m_dir;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<AccountStore> m_accounts;
};

TEST_F(AccountStoreTest, OneKeyIsOneAccountStartingInOnboarding) {
  Account first = create(1);
  EXPECT_EQ(first.status, AccountStatus::Onboarding);
  EXPECT_FALSE(first.displayName);
  EXPECT_EQ(first.conversationRequestPolicy, "sharing-a-place");
  EXPECT_FALSE(first.canBan || first.canModerate);
  // Asking again with key 1 must find the first account and not insert a second.
  EXPECT_EQ(create(1).id, first.id);
  EXPECT_NE(create(2).id, first.id);
}

TEST_F(AccountStoreTest, SavingAProfileEndsOnboardingAndReplacesTheWholeRecord) {
  Account account = create(1);
  auto saved = m_accounts->updateProfile(account.id, {"Ada", std::string("Lisbon"), std::string("pt")}, kNow);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, AccountStatus::Active);
  EXPECT_EQ(saved->city, "Lisbon");
  // Saves the same name without a place: the old city and country must go, which shows that absent
  // fields are cleared and not kept.
  auto cleared = m_accounts->updateProfile(account.id, {"Ada", std::nullopt, std::nullopt}, kNow);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->city);
  EXPECT_FALSE(cleared->country);
}

TEST_F(AccountStoreTest, ASuspensionEndsByItselfWhenItsTimeHasPassed) {
  Account account = create(1);
  ASSERT_TRUE(m_accounts->updateProfile(account.id, {"Ada", std::nullopt, std::nullopt}, kNow));
  ASSERT_TRUE(m_accounts->suspend(account.id, kNow + 1000, "LB-TEST", kNow));
  // One millisecond before the end the suspension holds; at kNow + 1000 exactly, the read below
  // lifts it and clears both ban fields. The account returns to active and not to onboarding
  // because it has a name.
  auto during = m_accounts->find(account.id, kNow + 999);
  EXPECT_EQ(during->status, AccountStatus::TemporarilyBanned);
  EXPECT_EQ(during->banUntilMs, kNow + 1000);
  EXPECT_EQ(during->banReference, "LB-TEST");
  auto after = m_accounts->find(account.id, kNow + 1000);
  EXPECT_EQ(after->status, AccountStatus::Active);
  EXPECT_FALSE(after->banUntilMs);
  EXPECT_FALSE(after->banReference);
  // A suspended account cannot change its profile.
  ASSERT_TRUE(m_accounts->suspend(account.id, kNow + 5000, "LB-AGAIN", kNow + 1000));
  auto refused = m_accounts->updateProfile(account.id, {"Eve", std::nullopt, std::nullopt}, kNow + 1000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "account-inactive");
}

TEST_F(AccountStoreTest, SuspendingRevokesEverySession) {
  Account account = create(1);
  // The session has an hour left when it is looked up, so only the revocation can explain why it
  // is not found.
  ASSERT_TRUE(m_accounts->addSession(account.id, digest(9), kNow, kNow + 3'600'000));
  ASSERT_TRUE(m_accounts->suspend(account.id, kNow + 60'000, "LB-X", kNow));
  EXPECT_FALSE(m_accounts->findLiveSession(digest(9), kNow));
}

TEST_F(AccountStoreTest, SessionsExpireAndOnlyTheNewestAreKept) {
  Account account = create(1);
  // Issues 23 sessions, one millisecond apart, with digests 0 to 22. The limit of 20 keeps 3 to
  // 22, so 0 and 2 must be gone. None has expired at kNow + 100, which leaves pruning as the only
  // cause.
  for (int i = 0; i < AccountStore::kMaxSessionsPerAccount + 3; ++i)
    ASSERT_TRUE(
        m_accounts->addSession(account.id, digest(static_cast<std::uint8_t>(i)), kNow + i, kNow + i + 3'600'000));
  EXPECT_FALSE(m_accounts->findLiveSession(digest(0), kNow + 100));
  EXPECT_FALSE(m_accounts->findLiveSession(digest(2), kNow + 100));
  auto newest = m_accounts->findLiveSession(digest(AccountStore::kMaxSessionsPerAccount + 2), kNow + 100);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->accountId, account.id);
  std::int64_t expiry = newest->expiresAtMs;
  // At the exact expiry time the session is no longer live.
  EXPECT_FALSE(m_accounts->findLiveSession(digest(AccountStore::kMaxSessionsPerAccount + 2), expiry));
  // The presence hub still sees an expired session, to tell the client to renew.
  EXPECT_TRUE(m_accounts->findSession(digest(AccountStore::kMaxSessionsPerAccount + 2)));
}

TEST_F(AccountStoreTest, DeletionKeepsATombstoneAndErasesPersonalData) {
  Account ada = create(1);
  Account bob = create(2);
  ASSERT_TRUE(m_accounts->updateProfile(ada.id, {"Ada", std::string("Lisbon"), std::string("pt")}, kNow));
  AvatarStore avatars(*m_db);
  ASSERT_TRUE(
      avatars.replace(ada.id, "ada-photo.jpg", "image/jpeg", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}, kNow));
  BlockStore blocks(*m_db);
  // Bob blocks Ada, not the other way round, so this covers the side of the block that the deleted
  // account did not create.
  ASSERT_TRUE(blocks.block(bob.id, ada.id, kNow));
  ASSERT_TRUE(m_accounts->addSession(ada.id, digest(7), kNow, kNow + 3'600'000));

  ASSERT_TRUE(m_accounts->markDeleted(ada.id, kNow));
  auto tombstone = m_accounts->find(ada.id, kNow);
  ASSERT_TRUE(tombstone);
  EXPECT_EQ(tombstone->status, AccountStatus::Deleted);
  EXPECT_FALSE(tombstone->displayName || tombstone->city || tombstone->country || tombstone->avatarName);
  // The image itself has to be gone, not just the account's reference to it.
  EXPECT_FALSE(avatars.find("ada-photo.jpg"));
  EXPECT_TRUE(blocks.blockedBy(bob.id).empty());
  EXPECT_FALSE(m_accounts->findLiveSession(digest(7), kNow));
  // The installation key still leads to the tombstone, not to a fresh account.
  EXPECT_EQ(create(1).id, ada.id);
}

TEST_F(AccountStoreTest, BlocksAreListedNewestFirstAndRelateBothWays) {
  Account ada = create(1), bob = create(2), cy = create(3);
  ASSERT_TRUE(m_accounts->updateProfile(bob.id, {"Bob", std::nullopt, std::nullopt}, kNow));
  BlockStore blocks(*m_db);
  ASSERT_TRUE(blocks.block(ada.id, bob.id, kNow));
  ASSERT_TRUE(blocks.block(ada.id, cy.id, kNow + 1));
  // If the repeated block took the new time, Bob would move ahead of the third account, blocked at
  // kNow + 1.
  ASSERT_TRUE(blocks.block(ada.id, bob.id, kNow + 2));  // again: keeps its place
  auto listed = blocks.blockedBy(ada.id);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, cy.id);
  EXPECT_EQ(listed[0].name, "Someone");  // no name yet
  EXPECT_EQ(listed[1].name, "Bob");
  // Bob has blocked nobody, yet he is related to Ada because she blocked him. Removing her block
  // ends the relation.
  EXPECT_TRUE(blocks.related(bob.id, ada.id));
  EXPECT_EQ(blocks.relatedTo(bob.id), std::vector<std::string>{ada.id});
  ASSERT_TRUE(blocks.unblock(ada.id, bob.id));
  EXPECT_FALSE(blocks.related(ada.id, bob.id));
}

}  // namespace
}  // namespace lanternby
