/*
 * Performs the client side of signing in: it holds a key pair, asks the service for a challenge,
 * signs it and trades the signature for an access token. signIn and saveProfile both go through
 * call, which builds the request and turns error statuses and unusable answers into ApiResult
 * errors. The token from signIn is what saveProfile needs as its bearer.
 */
#include "service/bots/service_session.h"

#include <sodium.h>

#include "common/base64.h"
#include "service/net/blocking_http_client.h"

namespace lanternby::bots {

std::string ServiceAddress::url() const { return "http://" + host + ":" + std::to_string(port); }

ApiResult<ServiceAddress> parseServiceAddress(std::string_view url) {
  auto parsed = net::parseHttpUrl(url);
  // call appends its own path to url(), so an address that already carries one is refused.
  if (!parsed || (parsed->target != "/" && !parsed->target.empty())) return apiError("invalid-service-address");
  return ServiceAddress{parsed->host, parsed->port};
}

Installation::Installation() {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and further installations can be created.
  if (sodium_init() < 0) std::abort();  // no randomness: nothing sensible can follow
  crypto_sign_keypair(m_public.data(), m_secret.data());
}

// A plain memset on an object about to die may be optimised away; sodium_memzero is not.
Installation::~Installation() { sodium_memzero(m_secret.data(), m_secret.size()); }

// 32 bytes are 256 bits, which take 43 characters of six bits without padding; the 64-byte
// signature below takes 86 in the same way.
std::string Installation::publicKey() const { return base64::encodeUrl(m_public); }

std::string Installation::sign(std::string_view message) const {
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), m_secret.data());
  return base64::encodeUrl(signature);
}

namespace {

// Without a body no content type is sent, and an empty bearer leaves out the authorization header,
// as both sign-in requests do.
ApiResult<nlohmann::json> call(const ServiceAddress& service, const std::string& method, const std::string& path,
                               const std::optional<nlohmann::json>& body, const std::string& bearer = {}) {
  net::ClientRequest request;
  request.method = method;
  request.url = service.url() + path;
  if (!bearer.empty()) request.headers.emplace_back("authorization", "Bearer " + bearer);
  if (body) {
    request.headers.emplace_back("content-type", "application/json");
    request.body = body->dump();
  }
  auto response = LANTERNBY_TRY(net::sendRequest(request));
  // With false as the third argument, bad JSON gives a discarded value instead of an exception,
  // and is_object() is false for it. A 502 with an HTML page thus becomes "request-failed-502",
  // and a 200 with one "malformed-response".
  auto parsed = nlohmann::json::parse(response.body, nullptr, false);
  if (response.status < 200 || response.status > 299) {
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
      return apiError(parsed["error"].get<std::string>());
    return apiError("request-failed-" + std::to_string(response.status));
  }
  if (!parsed.is_object()) return apiError("malformed-response");
  return parsed;
}

// contains has to come first: operator[] on a const object with a missing key is undefined
// behaviour.
bool hasText(const nlohmann::json& object, const char* name) {
  return object.contains(name) && object[name].is_string();
}

}  // namespace

ApiResult<Session> signIn(const ServiceAddress& service, const Installation& installation) {
  auto challenge = LANTERNBY_TRY(call(service, "POST", "/v1/auth/challenge", std::nullopt));
  if (!hasText(challenge, "challengeId") || !hasText(challenge, "challenge")) return apiError("malformed-challenge");
  std::string challengeId = challenge["challengeId"].get<std::string>();
  // This must match the text the service verifies byte for byte, or the signature is refused.
  std::string signedText = "lanternby-auth-v1:" + challengeId + ":" + challenge["challenge"].get<std::string>();
  auto session = LANTERNBY_TRY(call(service, "POST", "/v1/auth/session",
                                    nlohmann::json{{"challengeId", challengeId},
                                                   {"publicKey", installation.publicKey()},
                                                   {"signature", installation.sign(signedText)}}));
  // Checked before the reads below, because get<std::string>() throws on a value of another type.
  if (!hasText(session, "accessToken") || !hasText(session, "expiresAt") || !session.contains("account") ||
      !session["account"].is_object())
    return apiError("malformed-session");
  return Session{session["accessToken"].get<std::string>(), session["expiresAt"].get<std::string>(),
                 session["account"]};
}

ApiResult<nlohmann::json> saveProfile(const ServiceAddress& service, const std::string& accessToken,
                                      const std::string& displayName, const std::string& city,
                                      const std::string& country) {
  nlohmann::json body = {{"displayName", displayName}};
  if (!city.empty()) body["city"] = city;
  if (!country.empty()) body["country"] = country;
  auto answer = LANTERNBY_TRY(call(service, "PUT", "/v1/me/profile", body, accessToken));
  if (!answer.contains("account") || !answer["account"].is_object()) return apiError("malformed-profile-answer");
  return answer["account"];
}

}  // namespace lanternby::bots
