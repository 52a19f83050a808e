/*
 * Parses minisign public keys and checks minisign signatures with libsodium. Both entry points
 * take the file either as plain text or wrapped once more in base64, split it into lines and
 * decode the binary line by fixed offsets. verifyMinisign then checks two Ed25519 signatures with
 * the same key: one over the message or its hash, and one over that signature together with the
 * trusted comment. Success requires both.
 */
#include "minisign.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace lanternby::update {
namespace {

// Decoded bytes are fewer than the characters they come from (56 characters give 42 bytes), so a
// buffer of the text's size suffices and is cut to the real length afterwards. No characters are
// ignored, so a stray space or line break makes decoding fail.
std::optional<std::string> decodeBase64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string_view trimLine(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The views point into the given text, so the caller has to keep that string alive. Blank lines at
// the end are dropped and inner ones stay: "a\r\nb\n\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    result.push_back(trimLine(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!result.empty() && result.back().empty()) result.pop_back();
  return result;
}

// The file's text: as given when it already is one, else decoded from base64.
std::optional<std::string> fileText(std::string_view text) {
  if (text.starts_with("untrusted comment:")) return std::string(text);
  // Wrapped base64 is joined into one run first, because decodeBase64 accepts no white space.
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') compact.push_back(c);
  return decodeBase64(compact);
}

Error invalidSignature(std::string_view why) {
  return Error{"the update's signature is not valid: " + std::string(why)};
}

}  // namespace

Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view text) {
  // sodium_init may be called repeatedly: it returns 1 when the library is already set up, so only
  // a negative value is a failure.
  if (sodium_init() < 0) return Error{"the signature library cannot start"};
  auto file = fileText(text);
  if (!file) return Error{"the update public key is not base64"};
  auto parts = lines(*file);
  if (parts.size() != 2 || !parts[0].starts_with("untrusted comment:"))
    return Error{"the update public key is not a minisign public key"};
  auto bytes = decodeBase64(parts[1]);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, copied out
  // by those offsets below.
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
    return Error{"the update public key is not a minisign Ed25519 public key"};
  MinisignPublicKey key;
  std::copy(bytes->begin() + 2, bytes->begin() + 10, key.keyId.begin());
  std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
  return key;
}

Result<void> verifyMinisign(const MinisignPublicKey& key, std::string_view signature, std::string_view message) {
  if (sodium_init() < 0) return Error{"the signature library cannot start"};
  auto file = fileText(signature);
  if (!file) return invalidSignature("it is not base64");
  auto parts = lines(*file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature.
  if (parts.size() != 4 || !parts[0].starts_with("untrusted comment:") || !parts[2].starts_with(kTrusted))
    return invalidSignature("it is not a minisign signature");
  auto bytes = decodeBase64(parts[1]);
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature itself.
  if (!bytes || bytes->size() != 74) return invalidSignature("it is not a minisign signature");
  std::string_view algorithm(bytes->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED") return invalidSignature("its algorithm is unknown");
  // The id just tells early that another key was used. It is not covered by either signature, so a
  // match proves nothing and the checks below still decide.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), reinterpret_cast<const std::uint8_t*>(bytes->data() + 2)))
    return invalidSignature("it was made with another key");
  const auto* ed25519 = reinterpret_cast<const unsigned char*>(bytes->data() + 10);

  int checked;
  // "ED" signs the unkeyed 64-byte BLAKE2b hash of the message, "Ed" the message itself. The hash
  // has to have the full length, or the signature would not match.
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    checked = crypto_sign_verify_detached(ed25519, digest, sizeof digest, key.key.data());
  } else {
    checked = crypto_sign_verify_detached(ed25519, reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size(), key.key.data());
  }
  if (checked != 0) return invalidSignature("it does not match the archive");

  // The global signature binds the trusted comment to this signature.
  auto global = decodeBase64(parts[3]);
  if (!global || global->size() != crypto_sign_BYTES) return invalidSignature("its trusted comment is not signed");
  // The signed bytes are the 64 signature bytes followed by the comment without its "trusted
  // comment: " label, so "trusted comment: v1" gives 64 + 2 = 66 bytes. The untrusted comment is
  // not part of them, so a change to its text goes unnoticed.
  std::string signedComment(bytes->data() + 10, 64);
  signedComment.append(parts[2].substr(kTrusted.size()));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signedComment.data()), signedComment.size(),
                                  key.key.data()) != 0)
    return invalidSignature("its trusted comment was changed");
  return {};
}

}  // namespace lanternby::update
