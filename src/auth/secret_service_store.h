// CredentialStore on the freedesktop Secret Service (libsecret): one item in the default
// collection, found by its "service" and "account" attributes and holding the text as its secret.
#pragma once

#include "credential_store.h"

namespace lanternby::auth {

class SecretServiceStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view service, std::string_view account) override;
  std::optional<std::string> write(std::string_view service, std::string_view account,
                                   std::span<const unsigned char> text) override;
};

}  // namespace lanternby::auth
