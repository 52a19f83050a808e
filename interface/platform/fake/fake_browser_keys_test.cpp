/*
 * Checks the fake key store by driving it the way a client would: start an operation, run the
 * loop, look at the callback's result. The await helper does those three steps and open builds on
 * it to get a database handle, so most tests read as straight-line code. Tests that need two tabs
 * or a staged race create the FakeIndexedDb themselves and pass it in; the others use the private
 * one made by default. The cases cover signing, the add race, unusable records, injected failures,
 * stale handles and the copying of the message.
 */
#include "fake_browser_keys.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "fake_loop.h"

namespace lanternby {
namespace {

// These three name the one record that most tests use; the hook and the direct putPair calls must
// use the same names as open, or they would write to a store that the handle does not read.
constexpr char kDb[] = "lanternby-browser-auth";
constexpr char kStore[] = "installations";
constexpr char kKey[] = "ed25519-v1";

// Runs one asynchronous operation to completion and returns its result.
template <class T, class Start>
T await(FakeLoop& loop, Start start) {
  std::optional<T> result;
  // Capturing the local result by reference works because the loop runs the callback before await
  // returns.
  start([&](T value) { result.emplace(std::move(value)); });
  loop.runTasks();
  EXPECT_TRUE(result.has_value());
  return std::move(*result);
}

// Opens at version 1, which creates the database and store on first use and simply opens them on
// later calls.
KeyDatabaseId open(FakeLoop& loop, FakeBrowserKeys& keys) {
  auto db = await<Result<KeyDatabaseId>>(loop, [&](auto done) { keys.openDatabase(kDb, 1, kStore, done); });
  EXPECT_TRUE(db.ok());
  // 0 is never handed out as a handle, so after a failed open later calls fail instead of reaching
  // another database.
  return db.valueOr(0);
}

TEST(FakeBrowserKeys, GeneratedKeysSignVerifiablyAndPersistAcrossTabs) {
  FakeLoop loop;
  auto profile = std::make_shared<FakeIndexedDb>();
  FakeBrowserKeys tab(loop, profile);
  KeyDatabaseId db = open(loop, tab);
  auto pair = await<Result<KeyPairId>>(loop, [&](auto done) { tab.generatePair(done); });
  ASSERT_TRUE(pair.ok());
  // Stores the pair in the shared profile; without this the second tab below would have nothing to
  // read.
  EXPECT_EQ(await<AddKeyOutcome>(loop, [&](auto done) { tab.addPair(db, kKey, *pair, done); }), AddKeyOutcome::Added);

  std::string text = "lanternby-auth-v1:id:challenge";
  std::vector<std::uint8_t> message(text.begin(), text.end());
  auto publicKey = await<Result<std::vector<std::uint8_t>>>(loop, [&](auto done) { tab.exportPublicKey(*pair, done); });
  auto signature = await<Result<std::vector<std::uint8_t>>>(loop, [&](auto done) { tab.sign(*pair, message, done); });
  ASSERT_TRUE(publicKey.ok() && signature.ok());
  ASSERT_EQ(publicKey->size(), 32u);
  ASSERT_EQ(signature->size(), 64u);
  // Verified with libsodium directly, using only the exported bytes, so the check does not depend
  // on the fake; 0 means the signature is valid.
  EXPECT_EQ(crypto_sign_verify_detached(signature->data(), message.data(), message.size(), publicKey->data()), 0);

  // A second tab of the same profile reads the same key.
  FakeBrowserKeys other(loop, profile);
  // The database is already at version 1, so this open makes no upgrade and keeps the stored pair.
  KeyDatabaseId otherDb = open(loop, other);
  auto read = await<Result<std::optional<KeyPairId>>>(loop, [&](auto done) { other.readPair(otherDb, kKey, done); });
  ASSERT_TRUE(read.ok() && read->has_value());
  // The first star unwraps the Result and the second the optional handle. That handle belongs to
  // the second tab, so it must be used with other, not tab.
  auto otherKey =
      await<Result<std::vector<std::uint8_t>>>(loop, [&](auto done) { other.exportPublicKey(**read, done); });
  EXPECT_EQ(*otherKey, *publicKey);
}

TEST(FakeBrowserKeys, AddNeverOverwritesAndTheRaceIsStageable) {
  FakeLoop loop;
  auto profile = std::make_shared<FakeIndexedDb>();
  FakeBrowserKeys tab(loop, profile);
  KeyDatabaseId db = open(loop, tab);
  auto winner = FakeKeyMaterial::generate();
  // The hook runs inside the add's own task, after the call was made and before the record is
  // looked up, which is the moment when another tab would win.
  tab.setHook(KeyOperation::Add, [&] { profile->putPair(kDb, kStore, kKey, winner); });
  auto pair = await<Result<KeyPairId>>(loop, [&](auto done) { tab.generatePair(done); });
  EXPECT_EQ(await<AddKeyOutcome>(loop, [&](auto done) { tab.addPair(db, kKey, *pair, done); }),
            AddKeyOutcome::AlreadyExists);
  // Compares pointers, so it shows that the record is still the winner's object and not a
  // replacement.
  EXPECT_EQ(profile->pair(kDb, kStore, kKey), winner);
  // The hook ran once: a later add behaves normally.
  EXPECT_EQ(await<AddKeyOutcome>(loop, [&](auto done) { tab.addPair(db, "other", *pair, done); }),
            AddKeyOutcome::Added);
}

TEST(FakeBrowserKeys, UnusableOrAbsentRecordsReadAsNothing) {
  FakeLoop loop;
  FakeBrowserKeys keys(loop);
  KeyDatabaseId db = open(loop, keys);
  // The store exists but has no record, so the read succeeds with an empty optional; a missing
  // store would be an error instead.
  auto absent = await<Result<std::optional<KeyPairId>>>(loop, [&](auto done) { keys.readPair(db, kKey, done); });
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  // Written after open, which has already created the store, so only the record changes between
  // the two reads.
  keys.indexedDb().putPair(kDb, kStore, kKey, FakeKeyMaterial::unusable());
  auto broken = await<Result<std::optional<KeyPairId>>>(loop, [&](auto done) { keys.readPair(db, kKey, done); });
  ASSERT_TRUE(broken.ok());
  EXPECT_FALSE(broken->has_value());
}

TEST(FakeBrowserKeys, InjectedFailuresHitEachStep) {
  FakeLoop loop;
  FakeBrowserKeys keys(loop);

  // Used up by the next open, so the open helper below succeeds on the same object.
  keys.failNext(KeyOperation::Open, "blocked");
  auto failedOpen = await<Result<KeyDatabaseId>>(loop, [&](auto done) { keys.openDatabase(kDb, 1, kStore, done); });
  EXPECT_EQ(failedOpen.error().code, "blocked");

  KeyDatabaseId db = open(loop, keys);
  keys.failNext(KeyOperation::Read);
  EXPECT_FALSE((await<Result<std::optional<KeyPairId>>>(loop, [&](auto done) { keys.readPair(db, kKey, done); })).ok());
  keys.failNext(KeyOperation::Generate, "NotSupportedError");
  EXPECT_EQ((await<Result<KeyPairId>>(loop, [&](auto done) { keys.generatePair(done); })).error().code,
            "NotSupportedError");
  // The injected Generate failure is spent, so this call gives the real pair that the Add and Sign
  // steps need.
  auto pair = await<Result<KeyPairId>>(loop, [&](auto done) { keys.generatePair(done); });
  keys.failNext(KeyOperation::Add, "QuotaExceededError");
  EXPECT_EQ(await<AddKeyOutcome>(loop, [&](auto done) { keys.addPair(db, kKey, *pair, done); }), AddKeyOutcome::Failed);
  keys.failNext(KeyOperation::Sign);
  std::vector<std::uint8_t> message{1, 2, 3};
  EXPECT_FALSE(
      (await<Result<std::vector<std::uint8_t>>>(loop, [&](auto done) { keys.sign(*pair, message, done); })).ok());

  // Switched off last, because the earlier steps need both features; here the error comes from the
  // availability check, not from failNext.
  keys.setHasKeyDatabase(false);
  EXPECT_FALSE(keys.hasKeyDatabase());
  EXPECT_FALSE((await<Result<KeyDatabaseId>>(loop, [&](auto done) { keys.openDatabase(kDb, 1, kStore, done); })).ok());
  keys.setHasWebCrypto(false);
  EXPECT_FALSE((await<Result<KeyPairId>>(loop, [&](auto done) { keys.generatePair(done); })).ok());
}

TEST(FakeBrowserKeys, ClosedDatabasesAndReleasedPairsRefuseWork) {
  FakeLoop loop;
  FakeBrowserKeys keys(loop);
  KeyDatabaseId db = open(loop, keys);
  auto pair = await<Result<KeyPairId>>(loop, [&](auto done) { keys.generatePair(done); });
  // The pair stays held after the close, so the failed add that follows is due to the database
  // handle alone.
  keys.closeDatabase(db);
  EXPECT_EQ(keys.openDatabases(), 0u);
  EXPECT_EQ(await<AddKeyOutcome>(loop, [&](auto done) { keys.addPair(db, kKey, *pair, done); }), AddKeyOutcome::Failed);
  keys.releasePair(*pair);
  EXPECT_EQ(keys.heldPairs(), 0u);
  EXPECT_FALSE(
      (await<Result<std::vector<std::uint8_t>>>(loop, [&](auto done) { keys.exportPublicKey(*pair, done); })).ok());
}

TEST(FakeBrowserKeys, SignCopiesTheMessage) {
  FakeLoop loop;
  FakeBrowserKeys keys(loop);
  auto pair = await<Result<KeyPairId>>(loop, [&](auto done) { keys.generatePair(done); });
  std::optional<Result<std::vector<std::uint8_t>>> signature;
  std::vector<std::uint8_t> expected{'a', 'b', 'c'};
  {
    std::vector<std::uint8_t> temporary = expected;
    // Only queued here; the signature is made in runTasks, after temporary has been overwritten
    // and destroyed.
    keys.sign(*pair, temporary, [&](auto result) { signature.emplace(std::move(result)); });
    temporary.assign(3, 'z');  // the caller's buffer changes before the signature is made
  }
  loop.runTasks();
  auto material = keys.material(*pair);
  ASSERT_TRUE(signature && signature->ok());
  // Verifies against "abc": had sign kept a view of the buffer, it would not have signed these
  // bytes.
  EXPECT_EQ(
      crypto_sign_verify_detached((*signature)->data(), expected.data(), expected.size(), material->publicKey.data()),
      0);
}

}  // namespace
}  // namespace lanternby
