// The identity this device keeps for its user, under "quor.identity" as JSON. It holds a random
// id and a built-in name until the first authenticated account replaces them.
#pragma once

#include <optional>
#include <string>

#include "interface/platform/random.h"
#include "interface/platform/storage.h"
#include "json.h"

namespace lanternby {

inline constexpr char kIdentityKey[] = "quor.identity";
inline constexpr char kLegacyCredentialKey[] = "quor.identity-credential";

struct LocalIdentity {
  std::string id;
  std::string name;
  std::optional<std::string> avatarUrl = {};
  std::optional<std::string> place = {};   // the account's city
  std::optional<std::string> origin = {};  // the account's country, two letters
  std::optional<bool> onboarded = {};
  bool operator==(const LocalIdentity&) const = default;
};

// Eight names, one of which a new identity gets.
inline constexpr std::string_view kBuiltInNames[] = {"Wren",   "Ash",  "Juniper", "Fen",
                                                     "Marlow", "Cove", "Bryn",    "Sable"};

// The stored identity when it is usable (a non-empty id and a text name); otherwise a fresh one
// (random UUID, random built-in name) that is stored at once.
LocalIdentity loadIdentity(KeyValueStore& storage, Random& random);
// Replaces the stored record; false when the store refused the write.
bool saveIdentity(KeyValueStore& storage, const LocalIdentity& identity);
bool isOnboarded(const LocalIdentity& identity);
void clearLegacyCredential(KeyValueStore& storage);

// The record as stored, and back (nothing unless it has a non-empty id and a text name;
// optional members of the wrong type are dropped).
Json identityToJson(const LocalIdentity& identity);
std::optional<LocalIdentity> identityFromJson(const Json& value);

// A version 4 UUID: the platform's when it has one, otherwise built from its random bytes.
std::string randomUuid(Random& random);

}  // namespace lanternby
