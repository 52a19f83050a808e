/*
 * Signs a text with the installation key if it has the moderation form, and returns the public key
 * and signature as base64url.
 */
#include "moderation_signature.h"

#include "base64url.h"
#include "installation_key.h"

namespace lanternby::auth {

Result<ModerationSignature> signModerationChallenge(CredentialStore& store, std::string_view message) {
  const InstallationKey installationKey = LANTERNBY_TRY(loadInstallationKey(store));

  std::string_view prefix = kModerationPrefix;
  // The prefix is 24 bytes, so the prefix alone is the shortest text accepted. The message is
  // signed exactly as given, with no trimming.
  if (message.size() < prefix.size() || message.size() > kLongestModerationText || !message.starts_with(prefix))
    return Error{"invalid moderation challenge"};

  return ModerationSignature{
      encodeBase64Url(installationKey.publicKey()),
      encodeBase64Url(installationKey.sign(message)),
  };
}

}  // namespace lanternby::auth
