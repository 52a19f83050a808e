/*
 * Runs the exchange as two POSTs with a signature in between. The challenge from the first
 * response is turned into a fixed text, signed with the stored key, and sent back with the public
 * key. Each step returns its own error at once, so a later step can rely on the earlier ones
 * having succeeded.
 */
#include "authenticate.h"

#include "base64url.h"
#include "installation_key.h"

namespace lanternby::auth {

namespace {

bool isSuccess(long status) { return status >= 200 && status <= 299; }

// The ordered JSON type keeps insertion order, so the members go out as challengeId, publicKey,
// signature.
std::string sessionRequestBody(const std::string& challengeId, const InstallationKey& key, const Signature& signature) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["challengeId"] = challengeId;
  body["publicKey"] = encodeBase64Url(key.publicKey());
  body["signature"] = encodeBase64Url(signature);
  // A challenge id that is not valid UTF-8 is sent with replacement characters rather than aborting.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// Both parts are appended byte for byte without escaping, since the verifier must rebuild exactly
// the same text.
std::string authenticationText(std::string_view challengeId, std::string_view challenge) {
  std::string text = "lanternby-auth-v1:";
  text.append(challengeId);
  text.push_back(':');
  text.append(challenge);
  return text;
}

Result<AuthSession> authenticate(HttpClient& http, CredentialStore& store, const std::string& serviceUrl) {
  HttpResult challengeResult = http.post(serviceUrl + kChallengePath, {}, {});
  // get_if yields null when the result holds a transport error instead of a response.
  auto* challengeResponse = std::get_if<HttpResponse>(&challengeResult);
  if (!challengeResponse) return Error{"authentication server is unavailable"};
  if (!isSuccess(challengeResponse->status)) return Error{"authentication server refused a challenge"};
  // A body marked incomplete is refused without parsing, even if the part that arrived would
  // parse.
  std::optional<Challenge> challenge =
      challengeResponse->bodyIncomplete ? std::nullopt : parseChallenge(challengeResponse->body);
  if (!challenge) return Error{"authentication challenge was malformed"};

  // Declared outside the block because the request text must outlive the key.
  std::string body;
  {
    // A load failure returns from here with the key loader's own error, and the session request is
    // never sent.
    const InstallationKey installationKey = LANTERNBY_TRY(loadInstallationKey(store));
    Signature signature = installationKey.sign(authenticationText(challenge->challengeId, challenge->challenge));
    body = sessionRequestBody(challenge->challengeId, installationKey, signature);
  }  // the key is wiped here, before the network is used again

  HttpResult sessionResult = http.post(serviceUrl + kSessionPath, {{"content-type", "application/json"}}, body);
  auto* sessionResponse = std::get_if<HttpResponse>(&sessionResult);
  if (!sessionResponse) return Error{"authentication server is unavailable"};
  if (!isSuccess(sessionResponse->status)) return Error{"installation authentication was refused"};
  std::optional<AuthSession> session =
      sessionResponse->bodyIncomplete ? std::nullopt : parseAuthSession(sessionResponse->body);
  if (!session) return Error{"authentication response was malformed"};
  return std::move(*session);
}

}  // namespace lanternby::auth
