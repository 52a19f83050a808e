// Where the installation's secret lives: the platform's credential store (the Secret Service here,
// the Keychain on macOS), one text item per service and account.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "secret_bytes.h"

namespace lanternby::auth {

// Existing installations are read with these names; they never change.
inline constexpr char kInstallationService[] = "co.brackwell.lanternby.installation";
inline constexpr char kInstallationAccount[] = "installation-ed25519-v1";

struct CredentialRead {
  enum class Status {
    Found,
    NotFound,
    Unavailable,  // the store itself cannot be opened
    Failed,       // the store is there but reading the item failed
  };
  Status status = Status::NotFound;
  SecretBytes text;   // when Found
  std::string error;  // the store's own words, when Unavailable or Failed
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  virtual CredentialRead read(std::string_view service, std::string_view account) = 0;
  // Creates or replaces the item. Returns the store's error when it could not be written.
  virtual std::optional<std::string> write(std::string_view service, std::string_view account,
                                           std::span<const unsigned char> text) = 0;
};

}  // namespace lanternby::auth
