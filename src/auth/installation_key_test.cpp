/*
 * Exercises loading, creating and signing with the installation key against an in-memory store.
 * The store's planted errors and its write counter let the tests check the error text as well as
 * whether the stored item was left alone. The two helpers reduce a load to the one value a test
 * compares: its error text or its public key.
 */
#include "installation_key.h"

#include <cstring>

#include <gtest/gtest.h>
#include <sodium.h>

#include "base64url.h"
#include "fake/memory_credential_store.h"

namespace lanternby::auth {
namespace {

// Gives the error text, or "(loaded)" when the load succeeds, so an unexpected success shows up as
// a readable mismatch.
std::string loadError(CredentialStore& store) {
  auto key = loadInstallationKey(store);
  if (!key) return key.error().code;
  return "(loaded)";
}

// ADD_FAILURE marks the test as failed without ending it, so the caller carries on with an
// all-zero key.
PublicKey loadPublicKey(CredentialStore& store) {
  auto key = loadInstallationKey(store);
  if (!key) {
    ADD_FAILURE() << key.error().code;
    return {};
  }
  return key.value().publicKey();
}

TEST(InstallationKey, FirstUseCreatesAndStoresASeedThatLaterUsesRead) {
  MemoryCredentialStore store;
  PublicKey first = loadPublicKey(store);

  auto text = store.installationText();
  ASSERT_TRUE(text);
  // 32 bytes are 256 bits: 42 characters carry 252 of them and a 43rd carries the last 4, with no
  // padding.
  EXPECT_EQ(text->size(), 43u);
  auto seed = decodeBase64Url(*text);
  ASSERT_TRUE(seed);
  ASSERT_EQ(seed->size(), kSeedBytes);
  // The expected key is derived from the stored text by libsodium directly, which proves that the
  // stored seed belongs to the key that was returned.
  unsigned char expectedPublic[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(expectedPublic, secret, seed->data());
  EXPECT_EQ(0, std::memcmp(first.data(), expectedPublic, sizeof expectedPublic));

  // The second load has to come from the store: same key, still one write, text unchanged.
  EXPECT_EQ(loadPublicKey(store), first);
  EXPECT_EQ(store.writes(), 1);
  EXPECT_EQ(store.installationText(), text);
}

TEST(InstallationKey, TwoInstallationsHaveDifferentKeys) {
  MemoryCredentialStore one, other;
  // Each store starts empty, so each load draws its own random seed.
  EXPECT_NE(loadPublicKey(one), loadPublicKey(other));
}

TEST(InstallationKey, SignaturesVerifyWithThePublicKey) {
  MemoryCredentialStore store;
  auto loaded = loadInstallationKey(store);
  ASSERT_TRUE(loaded.ok());
  const InstallationKey& key = loaded.value();
  std::string message = "lanternby-auth-v1:c1:xyz";
  Signature signature = key.sign(message);
  EXPECT_EQ(0, crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                           message.size(), key.publicKey().data()));
  // Changing one letter, 'z' to 'Z', must be enough to make the same signature fail.
  message.back() = 'Z';
  EXPECT_NE(0, crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                           message.size(), key.publicKey().data()));
}

TEST(InstallationKey, AStoredTextThatIsNotASeedFailsAndIsKept) {
  // 'A' stands for six zero bits in base64url. Ending in 'B' (000001) instead sets the lowest of
  // the two bits left over after byte 32, so that text is rejected as corrupt although its length
  // is right. The empty text decodes to zero bytes and therefore fails on length.
  const std::string valid(43, 'A');  // 32 zero bytes
  struct Case {
    std::string stored;
    const char* error;
  } cases[] = {
      {valid + "=", "stored installation key is corrupt"},
      {std::string(42, 'A') + "==", "stored installation key is corrupt"},
      {"+" + valid.substr(1), "stored installation key is corrupt"},
      {valid + "\n", "stored installation key is corrupt"},
      {std::string(42, 'A') + "B", "stored installation key is corrupt"},      // bits past byte 32
      {std::string(44, 'A'), "stored installation key has the wrong length"},  // 33 bytes
      {std::string(42, 'A'), "stored installation key has the wrong length"},  // 31 bytes
      {"", "stored installation key has the wrong length"},
  };
  for (const Case& c : cases) {
    // A fresh store for each case keeps the write count at zero until the load under test.
    // Unchanged text and no writes show that a bad item is reported, not replaced by a new key.
    MemoryCredentialStore store;
    store.setInstallationText(c.stored);
    EXPECT_EQ(loadError(store), c.error) << '"' << c.stored << '"';
    EXPECT_EQ(store.installationText(), c.stored);
    EXPECT_EQ(store.writes(), 0);
  }
}

TEST(InstallationKey, StoreFailuresCarryTheStoresWords) {
  {
    MemoryCredentialStore store;
    store.failOpen("no session bus");
    EXPECT_EQ(loadError(store), "credential store unavailable: no session bus");
    EXPECT_EQ(store.writes(), 0);
  }
  {
    MemoryCredentialStore store;
    // The planted text is a valid seed, so the error can come only from the failing read, and a
    // new key written over it would be a real loss.
    store.setInstallationText(std::string(43, 'A'));
    store.failRead("access denied");
    EXPECT_EQ(loadError(store), "could not read installation key: access denied");
    EXPECT_EQ(store.writes(), 0);
  }
}

TEST(InstallationKey, AKeyThatCannotBeSavedIsNotUsed) {
  MemoryCredentialStore store;
  store.failWrite("collection is read-only");
  EXPECT_EQ(loadError(store), "could not save installation key: collection is read-only");
  EXPECT_FALSE(store.installationText());

  // Once the store works again, two equal loads show that the new key was really saved; an unsaved
  // one would differ the second time.
  store.failWrite(std::nullopt);
  PublicKey created = loadPublicKey(store);
  EXPECT_EQ(loadPublicKey(store), created);
}

}  // namespace
}  // namespace lanternby::auth
