/*
 * Runs the verifier against published Ed25519 vectors, then changes one input at a time to see it
 * refuse. The vectors are kept as hex text and decoded by hex() where they are used. The last test
 * fixes the authentication text byte for byte, because both sides must build the same string for a
 * signature to match.
 */
#include "service/identity/signature.h"

#include <sodium.h>

#include <gtest/gtest.h>

namespace lanternby {
namespace {

// Turns each pair of digits into one byte, so "af82" gives 0xaf and 0x82 and an empty text gives
// no bytes. A digit left over at the end is ignored, and std::stoi throws if a pair does not start
// with a hex digit.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// RFC 8032, section 7.1, tests 1 to 3.
struct Vector {
  std::string_view seed, publicKey, message, signature;
};
constexpr Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Signature, AcceptsTheRfc8032Vectors) {
  // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on failure.
  // Several tests may share a process, so 1 must pass too.
  ASSERT_GE(sodium_init(), 0);
  for (const auto& vector : kVectors) {
    auto message = hex(vector.message);
    std::string text(message.begin(), message.end());
    EXPECT_TRUE(verifyEd25519(hex(vector.publicKey), hex(vector.signature), text)) << vector.publicKey;

    // The public key is the one the seed derives.
    std::vector<std::uint8_t> derived(32), secret(64);
    // libsodium writes 32 bytes of public key and 64 of secret key, which the two buffers must be
    // able to hold.
    crypto_sign_seed_keypair(derived.data(), secret.data(), hex(vector.seed).data());
    EXPECT_EQ(derived, hex(vector.publicKey));
  }
}

TEST(Signature, RefusesAnyChange) {
  ASSERT_GE(sodium_init(), 0);
  // The third vector has a message of two bytes, so the refusals below start from a signature over
  // real content.
  const auto& vector = kVectors[2];
  auto message = hex(vector.message);
  std::string text(message.begin(), message.end());
  auto signature = hex(vector.signature);
  auto key = hex(vector.publicKey);

  EXPECT_FALSE(verifyEd25519(key, signature, text + "x"));
  auto flipped = signature;
  // Flipping one bit keeps the length valid, so the refusal comes from the signature check and not
  // from the size test.
  flipped[10] ^= 1;
  EXPECT_FALSE(verifyEd25519(key, flipped, text));
  auto otherKey = hex(kVectors[0].publicKey);
  EXPECT_FALSE(verifyEd25519(otherKey, signature, text));
  // A key of 31 bytes is stopped by the size test. The next case has the right sizes, so its
  // all-zero signature reaches libsodium.
  EXPECT_FALSE(verifyEd25519(std::vector<std::uint8_t>(31), signature, text));
  EXPECT_FALSE(verifyEd25519(key, std::vector<std::uint8_t>(64), text));
}

TEST(Signature, AuthenticationTextIsExactlyTheJoinedParts) {
  EXPECT_EQ(authenticationText("c1", "xyz"), "lanternby-auth-v1:c1:xyz");
}

}  // namespace
}  // namespace lanternby
