#include "moderation_signature.h"

#include "base64url.h"
#include "installation_key.h"

namespace lanternby::auth {

std::variant<ModerationSignature, std::string> signModerationChallenge(CredentialStore& store,
                                                                       std::string_view message) {
  auto key = loadInstallationKey(store);
  if (auto* error = std::get_if<std::string>(&key)) return std::move(*error);
  const InstallationKey& installationKey = std::get<InstallationKey>(key);

  std::string_view prefix = kModerationPrefix;
  if (message.size() < prefix.size() || message.size() > kLongestModerationText || !message.starts_with(prefix))
    return std::string("invalid moderation challenge");

  return ModerationSignature{
      encodeBase64Url(installationKey.publicKey()),
      encodeBase64Url(installationKey.sign(message)),
  };
}

}  // namespace lanternby::auth
