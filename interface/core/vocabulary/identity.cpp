/*
 * Keeps the local identity as JSON in a key-value store and makes a new one when none can be read.
 * loadIdentity() takes the stored text through parseJson() and identityFromJson(); if a step
 * yields nothing, it picks a built-in name, draws an id with randomUuid() and saves the result, so
 * that later loads find the same identity.
 */
#include "identity.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "common/text.h"

namespace lanternby {

Json identityToJson(const LocalIdentity& identity) {
  Json value = Json::object();
  value["id"] = identity.id;
  value["name"] = identity.name;
  // Unset optional fields are left out, so they read back as unset and not as empty text.
  if (identity.avatarUrl) value["avatarUrl"] = *identity.avatarUrl;
  if (identity.place) value["place"] = *identity.place;
  if (identity.origin) value["origin"] = *identity.origin;
  if (identity.onboarded) value["onboarded"] = *identity.onboarded;
  return value;
}

std::optional<LocalIdentity> identityFromJson(const Json& value) {
  std::optional<std::string> id = jsonText(value, "id");
  std::optional<std::string> name = jsonText(value, "name");
  // The id must have text, but an empty name is accepted; isOnboarded() deals with that case.
  if (!id || id->empty() || !name) return std::nullopt;
  LocalIdentity identity{*id, *name};
  identity.avatarUrl = jsonText(value, "avatarUrl");
  identity.place = jsonText(value, "place");
  identity.origin = jsonText(value, "origin");
  auto onboarded = value.find("onboarded");
  // A value of another type leaves the field unset without refusing the identity.
  if (onboarded != value.end() && onboarded->is_boolean()) identity.onboarded = onboarded->get<bool>();
  return identity;
}

std::string randomUuid(Random& random) {
  if (random.canUuid()) {
    std::string uuid = random.uuidV4();
    // An empty result falls through to building the id from random bytes below.
    if (!uuid.empty()) return uuid;
  }
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  // The high four bits are replaced and the low four kept: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10: 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing zero.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return out;
}

LocalIdentity loadIdentity(KeyValueStore& storage, Random& random) {
  if (std::optional<std::string> stored = storage.get(kIdentityKey)) {
    if (std::optional<Json> value = parseJson(*stored)) {
      if (std::optional<LocalIdentity> identity = identityFromJson(*value)) return *identity;
    }
  }
  constexpr std::size_t kNameCount = std::size(kBuiltInNames);
  static_assert(kNameCount > 0, "a new identity needs a built-in name");
  // Scales a number from 0 up to 1 to an index: with 10 names, 0.57 would give 5.
  auto pick = static_cast<std::size_t>(random.next01() * static_cast<double>(kNameCount));
  if (pick >= kNameCount) pick = kNameCount - 1;  // guards a generator that returns 1
  LocalIdentity fresh{randomUuid(random), std::string(kBuiltInNames[pick])};
  saveIdentity(storage, fresh);
  return fresh;
}

bool saveIdentity(KeyValueStore& storage, const LocalIdentity& identity) {
  return storage.set(kIdentityKey, writeJson(identityToJson(identity)));
}

bool isOnboarded(const LocalIdentity& identity) {
  // An unset flag compares unequal to true, so it counts as not onboarded, as does a name of
  // spaces.
  return identity.onboarded == true && !text::trim(identity.name).empty();
}

void clearLegacyCredential(KeyValueStore& storage) { storage.remove(kLegacyCredentialKey); }

}  // namespace lanternby
