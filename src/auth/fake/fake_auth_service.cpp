/*
 * Plays the service's side of the exchange in memory, including real Ed25519 verification.
 * attach() routes a scripted client's requests to handle(), which picks the answer by path. A
 * challenge is remembered when issued and removed when a session request names it. One mutex
 * guards the counters, switches and open challenges, and a condition variable lets a test hold
 * challenge requests and wait for them to arrive.
 */
#include "fake_auth_service.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "../authenticate.h"
#include "../base64url.h"

namespace lanternby::auth {

namespace {

bool endsWith(const std::string& text, std::string_view suffix) { return text.ends_with(suffix); }

HttpResponse answer(long status, std::string body) { return HttpResponse{status, std::move(body), false}; }

}  // namespace

void FakeAuthService::attach(ScriptedHttpClient& client) {
  // The handler keeps a pointer to this object, which must outlive the last request through the
  // client.
  client.setHandler([this](const RecordedRequest& request) { return handle(request); });
}

HttpResult FakeAuthService::handle(const RecordedRequest& request) {
  // Only the end of the URL is compared, so any origin will do.
  if (endsWith(request.url, kChallengePath)) return answerChallenge();
  if (endsWith(request.url, kSessionPath)) return answerSession(request);
  return answer(404, "{\"error\":\"not-found\"}");
}

HttpResult FakeAuthService::answerChallenge() {
  std::unique_lock lock(m_lock);
  ++m_challengeRequests;
  // Counting and notifying come before the wait, so waitForChallengeRequests() sees a request that
  // is still held. The wait gives up the lock, which lets the test release it or change the
  // unreachable switch; that switch is read only afterwards.
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return !m_holding; });
  if (m_unreachable) return HttpTransportError{"connection refused"};
  std::string id = "c" + std::to_string(m_challengeRequests);
  std::string challenge = "xyz" + std::to_string(m_challengeRequests);
  m_openChallenges[id] = challenge;
  return answer(200, nlohmann::json{{"challengeId", id}, {"challenge", challenge}, {"expiresIn", 60}}.dump());
}

HttpResult FakeAuthService::answerSession(const RecordedRequest& request) {
  std::lock_guard lock(m_lock);
  ++m_sessionRequests;
  if (m_unreachable) return HttpTransportError{"connection refused"};
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  // The object check must come first, since indexing another type by name throws. On an object, a
  // missing member reads as null and so fails is_string.
  if (body.is_discarded() || !body.is_object() || !body["challengeId"].is_string() || !body["publicKey"].is_string() ||
      !body["signature"].is_string())
    return answer(400, "{\"error\":\"bad-request\"}");
  auto challenge = m_openChallenges.find(body["challengeId"].get<std::string>());
  if (challenge == m_openChallenges.end()) return answer(401, "{\"error\":\"unknown-challenge\"}");
  std::string text = authenticationText(challenge->first, challenge->second);
  // The text is built before this because the erase invalidates the iterator. A bad signature uses
  // up the challenge too.
  m_openChallenges.erase(challenge);  // single use

  std::string publicKeyText = body["publicKey"].get<std::string>();
  auto publicKey = decodeBase64Url(publicKeyText);
  auto signature = decodeBase64Url(body["signature"].get<std::string>());
  // Lengths are checked first because libsodium reads a fixed 32 bytes of key and 64 of signature,
  // whatever the buffers hold.
  if (!publicKey || publicKey->size() != crypto_sign_PUBLICKEYBYTES || !signature ||
      signature->size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                  publicKey->data()) != 0)
    return answer(401, "{\"error\":\"bad-signature\"}");

  nlohmann::json session = {
      {"accessToken", "token-" + std::to_string(m_sessionRequests)},
      {"expiresAt", "2027-01-15T10:00:00Z"},
      {"account", {{"id", accountIdFor(publicKeyText)}, {"status", "active"}, {"displayName", "Ada"}}},
  };
  return answer(200, session.dump());
}

void FakeAuthService::setUnreachable(bool unreachable) {
  std::lock_guard lock(m_lock);
  m_unreachable = unreachable;
}

void FakeAuthService::holdChallenges() {
  std::lock_guard lock(m_lock);
  m_holding = true;
}

void FakeAuthService::releaseChallenges() {
  std::lock_guard lock(m_lock);
  m_holding = false;
  m_changed.notify_all();
}

void FakeAuthService::waitForChallengeRequests(int count) {
  // Returns at once if the count was already reached; otherwise it waits without a time limit.
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [&] { return m_challengeRequests >= count; });
}

int FakeAuthService::challengeRequests() {
  std::lock_guard lock(m_lock);
  return m_challengeRequests;
}

int FakeAuthService::sessionRequests() {
  std::lock_guard lock(m_lock);
  return m_sessionRequests;
}

// The same key gives the same account: a key text starting with "abcdefgh" becomes
// "account-abcdefgh".
std::string FakeAuthService::accountIdFor(const std::string& publicKey) { return "account-" + publicKey.substr(0, 8); }

}  // namespace lanternby::auth
