// Signatures made by the minisign tool itself (a throwaway key per test), checked by the updater.
#include "minisign.h"

#include <gtest/gtest.h>

#include "test_release_key.h"

namespace lanternby::update {
namespace {

// Base64 text is longer than the bytes it stands for, so a buffer of the text's own size is
// enough. The result is then cut to the length libsodium reports.
std::string decodeBase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  return bytes.substr(0, length);
}

TEST(Minisign, AcceptsTheToolsSignaturesOfTheSameBytesOnly) {
  TestReleaseKey tool;
  // An ASSERT, because every later step needs a key pair from the tool.
  ASSERT_TRUE(tool.made()) << "the minisign tool (" LANTERNBY_MINISIGN ") cannot make a key";
  EXPECT_EQ(tool.publicKey().size(), 152u);  // the length the configured key has
  auto key = parseMinisignPublicKey(tool.publicKey());
  ASSERT_TRUE(key.ok()) << key.error().code;
  const std::string archive = "the archive's bytes\n" + std::string(10000, '\x7f');
  // The same checks run on both forms the tool can write, since the verifier has to read either
  // one.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed" : "prehashed ED");
    std::string signature = tool.sign(archive, legacy);
    ASSERT_FALSE(signature.empty());
    EXPECT_TRUE(verifyMinisign(key.value(), signature, archive).ok());
    std::string changed = archive;
    // Flipping a single bit keeps the length at the signed value, so only the signature check
    // itself can notice it. The appended "x" below covers a change of length.
    changed[5] ^= 1;
    auto refused = verifyMinisign(key.value(), signature, changed);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "the update's signature is not valid: it does not match the archive");
    EXPECT_FALSE(verifyMinisign(key.value(), signature, archive + "x").ok());
  }
}

TEST(Minisign, RefusesAnotherKeyAForgedCommentAndBrokenTexts) {
  TestReleaseKey tool;
  ASSERT_TRUE(tool.made());
  auto key = parseMinisignPublicKey(tool.publicKey());
  ASSERT_TRUE(key.ok());
  const std::string archive = "release";
  std::string file = decodeBase64(tool.sign(archive, false, "lanternby 0.1.11"));
  EXPECT_TRUE(verifyMinisign(key.value(), file, archive).ok());  // the file's own text reads too

  // The trusted comment is bound to the signature.
  std::string forged = file;
  // Both comments are 16 characters long, so the rest of the file keeps its place and only the
  // comment's text differs. The archive's own signature still holds, which is why the error
  // expected is the comment's.
  forged.replace(forged.find("lanternby 0.1.11"), 16, "lanternby 9.9.99");
  auto comment = verifyMinisign(key.value(), TestReleaseKey::base64(forged), archive);
  ASSERT_FALSE(comment.ok());
  EXPECT_EQ(comment.error().code, "the update's signature is not valid: its trusted comment was changed");

  // The tool writes the new public key to another file, and `key` was parsed earlier, so it still
  // holds the first pair's public half. Signatures made from here on no longer belong to it, so
  // this has to follow the checks above.
  ASSERT_TRUE(tool.replaceSecretKey());
  auto other = verifyMinisign(key.value(), tool.sign(archive), archive);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().code, "the update's signature is not valid: it was made with another key");

  for (const char* broken : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKCg=="})
    EXPECT_FALSE(verifyMinisign(key.value(), broken, archive).ok()) << broken;
  for (const char* broken : {"", "AAAA", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR"})
    EXPECT_FALSE(parseMinisignPublicKey(broken).ok()) << broken;
}

}  // namespace
}  // namespace lanternby::update
