/*
 * Turns an account's status into the words kept in the database and back, and builds ban
 * references and avatar addresses; the SQL in the account store spells the same status words, so
 * the two must change together.
 */
#include "service/storage/account.h"

#include "service/base/random.h"

namespace lanternby {

std::string_view statusText(AccountStatus status) {
  switch (status) {
    case AccountStatus::Onboarding:
      return "onboarding";
    case AccountStatus::Active:
      return "active";
    case AccountStatus::TemporarilyBanned:
      return "temporarily_banned";
    case AccountStatus::PermanentlyBanned:
      return "permanently_banned";
    case AccountStatus::Deleted:
      return "deleted";
  }
  return "onboarding";
}

std::optional<AccountStatus> parseStatus(std::string_view text) {
  // A status left out of this list would parse as nullopt even if statusText knows it.
  for (auto status : {AccountStatus::Onboarding, AccountStatus::Active, AccountStatus::TemporarilyBanned,
                      AccountStatus::PermanentlyBanned, AccountStatus::Deleted}) {
    if (statusText(status) == text) return status;
  }
  return std::nullopt;
}

std::string newBanReference() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string reference = "LB-";
  // 256 is a multiple of 32, so each letter is equally likely; byte 37 gives index 5, "F".
  for (std::uint8_t byte : randomBytes(8)) reference.push_back(kAlphabet[byte % 32]);
  return reference;
}

std::optional<std::string> Account::avatarUrl() const {
  if (!avatarName) return std::nullopt;
  return std::string(kAvatarPathPrefix) + *avatarName;
}

}  // namespace lanternby
