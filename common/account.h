// The account record as it travels between the service, the desktop host and the interface: one
// reader and one writer for all three, over either JSON type. What a program adds to it (the
// interface's raw members, the service's enforcement times) lives in that program's own type.
#pragma once

#include <optional>
#include <string>

#include "common/json_reading.h"

namespace lanternby {

struct AccountPermissions {
  std::optional<bool> ban;
  std::optional<bool> moderate;
  bool operator==(const AccountPermissions&) const = default;
};

struct WireAccount {
  std::string id;  // UUID
  // "onboarding", "active", "temporarily_banned", "permanently_banned" or "deleted".
  std::string status;
  std::optional<std::string> displayName;
  std::optional<std::string> avatarUrl;  // "/v1/avatars/…" as the service writes it
  std::optional<std::string> city;
  std::optional<std::string> country;                    // two letters, lower case
  std::optional<std::string> banUntil;                   // ISO 8601, end of a suspension
  std::optional<std::string> banReference;               // shown on the suspension screen
  std::optional<std::string> conversationRequestPolicy;  // "sharing-a-place" or "nobody"
  std::optional<AccountPermissions> permissions;
  bool operator==(const WireAccount&) const = default;
};

// An object with a non-empty text `id` and a text `status`; the optional members text or null
// (or absent), `permissions` an object of booleans or nulls (or null). Any member of the wrong type
// refuses the whole record; unknown members are dropped.
template <class J>
std::optional<WireAccount> readWireAccount(const J& value) {
  namespace jr = json_reading;
  if (!value.is_object()) return std::nullopt;
  const std::string* id = jr::textOf(jr::member(value, "id"));
  const std::string* status = jr::textOf(jr::member(value, "status"));
  if (!id || id->empty() || !status) return std::nullopt;
  WireAccount account;
  account.id = *id;
  account.status = *status;
  if (!jr::readOptionalText(value, "displayName", account.displayName) ||
      !jr::readOptionalText(value, "avatarUrl", account.avatarUrl) ||
      !jr::readOptionalText(value, "city", account.city) || !jr::readOptionalText(value, "country", account.country) ||
      !jr::readOptionalText(value, "banUntil", account.banUntil) ||
      !jr::readOptionalText(value, "banReference", account.banReference) ||
      !jr::readOptionalText(value, "conversationRequestPolicy", account.conversationRequestPolicy))
    return std::nullopt;
  if (const J* permissions = jr::member(value, "permissions"); permissions && !permissions->is_null()) {
    if (!permissions->is_object()) return std::nullopt;
    AccountPermissions read;
    if (!jr::readOptionalBoolean(*permissions, "ban", read.ban) ||
        !jr::readOptionalBoolean(*permissions, "moderate", read.moderate))
      return std::nullopt;
    account.permissions = read;
  }
  return account;
}

// Every member, in this order, absent optional ones as null, permissions as {ban, moderate}.
template <class J>
J wireAccountJson(const WireAccount& account) {
  namespace jr = json_reading;
  J out = J::object();
  out["id"] = account.id;
  out["status"] = account.status;
  out["displayName"] = jr::textOrNull<J>(account.displayName);
  out["avatarUrl"] = jr::textOrNull<J>(account.avatarUrl);
  out["city"] = jr::textOrNull<J>(account.city);
  out["country"] = jr::textOrNull<J>(account.country);
  out["banUntil"] = jr::textOrNull<J>(account.banUntil);
  out["banReference"] = jr::textOrNull<J>(account.banReference);
  out["conversationRequestPolicy"] = jr::textOrNull<J>(account.conversationRequestPolicy);
  if (account.permissions) {
    J permissions = J::object();
    permissions["ban"] = jr::booleanOrNull<J>(account.permissions->ban);
    permissions["moderate"] = jr::booleanOrNull<J>(account.permissions->moderate);
    out["permissions"] = std::move(permissions);
  } else {
    out["permissions"] = nullptr;
  }
  return out;
}

}  // namespace lanternby
