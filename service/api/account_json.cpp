/*
 * Converts a stored account for the client and shortens names for other people to see. accountJson
 * builds on accountRecord, so a new account field must be copied there before the hub's writer can
 * send it.
 */
#include "service/api/account_json.h"

#include "common/text.h"
#include "service/base/clock.h"
#include "service/presence/wire.h"

namespace lanternby {

presence::AccountRecord accountRecord(const Account& account) {
  presence::AccountRecord record;
  record.id = account.id;
  record.status = std::string(statusText(account.status));
  record.displayName = account.displayName;
  record.avatarUrl = account.avatarUrl();
  record.city = account.city;
  record.country = account.country;
  if (account.banUntilMs) record.banUntil = formatIso8601(*account.banUntilMs);
  record.banReference = account.banReference;
  record.conversationRequestPolicy = account.conversationRequestPolicy;
  // Filled by position, ban first and then moderate; swapped, it would still compile.
  record.permissions = AccountPermissions{account.canBan, account.canModerate};
  record.profileResetAtMs = account.profileResetAtMs;
  record.roomMessagesMutedUntilMs = account.roomMessagesMutedUntilMs;
  return record;
}

Json accountJson(const Account& account) { return presence::accountJson(accountRecord(account)); }

std::string publicName(std::string_view displayName) {
  constexpr std::size_t kPublicNameMax = 80;
  // Trimming only decides whether the name is blank; other names keep their outer spaces.
  if (text::trim(displayName).empty()) return "Someone";
  return text::firstCodePoints(displayName, kPublicNameMax);
}

}  // namespace lanternby
