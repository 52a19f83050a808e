/*
 * Serves a session from memory while it has enough time left, and otherwise runs one
 * authentication that waiting callers share. That run gets the key pair, asks the service for a
 * challenge, exports the public key and signs the challenge text, then posts both for a session.
 * The result returns through finish, which stores a new session or falls back to the old one, and
 * then calls the waiters. Moderation signing uses the same key and the same export-and-sign step,
 * but no session. Callbacks check a liveness token before they go on.
 */
#include "browser_session_provider.h"

#include "common/base64.h"
#include "interface/core/api/json_fields.h"
#include "interface/core/api/response_body.h"
#include "common/text.h"

namespace lanternby {

using namespace auth_errors;

namespace {

using KeyAndSignature = std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>;

// Copies the bytes as they stand, so the string must already hold UTF-8.
std::vector<std::uint8_t> utf8Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

BrowserSessionProvider::BrowserSessionProvider(BrowserKeys& keys, Http& http, Clock& clock,
                                               std::function<std::string()> apiBase)
    : m_keys(keys), m_http(http), m_clock(clock), m_apiBase(std::move(apiBase)), m_identity(keys) {}

void BrowserSessionProvider::session(bool force, std::function<void(Result<AuthSession>)> done) {
  // The comparison is strict: 20 minutes left (1,200,000 ms) is served from memory, while exactly
  // 15 minutes (900,000 ms) already starts a renewal.
  if (!force && m_current && m_current->expiresAtMs - m_clock.nowMs() > kRefreshMarginMs) return done(*m_current);
  // A caller that arrives during an authentication only joins its waiters. The force flag of the
  // caller that started it decides whether the fallback applies.
  if (m_pending) {
    m_pending->waiters.push_back(std::move(done));
    return;
  }
  // This must be set up before authenticate is called: without Web Crypto the identity store
  // reports its error at once, and finish then needs the pending entry and its waiter.
  m_pending = std::make_unique<Pending>();
  m_pending->forced = force;
  m_pending->fallback = m_current;
  m_pending->waiters.push_back(std::move(done));
  authenticate([this, alive = m_liveness.token()](Result<AuthSession> outcome) {
    if (alive.isAlive()) finish(std::move(outcome));
  });
}

void BrowserSessionProvider::finish(Result<AuthSession> outcome) {
  // Taken out of the member before the waiters run, so a waiter that calls session again starts a
  // new authentication and does not grow the list being looped over.
  std::unique_ptr<Pending> pending = std::move(m_pending);
  if (outcome.ok()) {
    m_current = outcome.value();
  } else if (!pending->forced && pending->fallback && pending->fallback->expiresAtMs > m_clock.nowMs()) {
    outcome = *pending->fallback;  // a failed renewal keeps a session that still works
  }
  auto alive = m_liveness.token();
  for (auto& waiter : pending->waiters) {
    waiter(outcome);
    // A waiter may destroy the provider. The list is local and survives that, but the remaining
    // waiters are then not called.
    if (!alive.isAlive()) return;
  }
}

void BrowserSessionProvider::authenticate(std::function<void(Result<AuthSession>)> done) {
  m_identity.getOrCreate([this, alive = m_liveness.token(), done = std::move(done)](Result<KeyPairId> pair) {
    if (!alive.isAlive()) return;
    if (!pair) return done(pair.error());
    KeyPairId key = *pair;
    exchange(key, [this, alive, key, done](Result<AuthSession> outcome) {
      if (!alive.isAlive()) return;
      // The handle stays held until the whole exchange is over, since signing happens in the
      // middle of it, and is released on success and on error alike.
      m_keys.releasePair(key);
      done(std::move(outcome));
    });
  });
}

void BrowserSessionProvider::exchange(KeyPairId pair, std::function<void(Result<AuthSession>)> done) {
  HttpRequest request;
  request.method = "POST";
  request.url = m_apiBase() + "/v1/auth/challenge";
  m_http.fetch(std::move(request), [this, alive = m_liveness.token(), pair,
                                    done = std::move(done)](Result<HttpResponse> response) {
    if (!alive.isAlive()) return;
    if (!response) return done(makeError(kChallengeFailed));
    Json body = readResponseBody(response->body);
    // The body is read before the status is checked because a refusal may carry its own error
    // text, which takes precedence over the general one.
    if (!isSuccessStatus(response->status)) return done(makeError(serviceErrorText(body).value_or(kChallengeFailed)));
    auto challengeId = json_fields::text(body, "challengeId");
    auto challenge = json_fields::text(body, "challenge");
    if (!challengeId || !challenge) return done(makeError(kChallengeMalformed));
    // With id "c1" and challenge "xyz" the signed text is "lanternby-auth-v1:c1:xyz".
    std::string signedText = kAuthTextPrefix + *challengeId + ":" + *challenge;
    exportAndSign(pair, utf8Bytes(signedText),
                  [this, alive, challengeId = *challengeId, done](Result<KeyAndSignature> signedParts) {
                    if (!alive.isAlive()) return;
                    if (!signedParts) return done(signedParts.error());
                    postSession(challengeId, std::move(signedParts->first), std::move(signedParts->second), done);
                  });
  });
}

void BrowserSessionProvider::postSession(std::string challengeId, std::vector<std::uint8_t> publicKey,
                                         std::vector<std::uint8_t> signature,
                                         std::function<void(Result<AuthSession>)> done) {
  Json body = Json::object();
  body["challengeId"] = challengeId;
  body["publicKey"] = base64::encodeUrl(publicKey);
  body["signature"] = base64::encodeUrl(signature);
  HttpRequest request;
  request.method = "POST";
  request.url = m_apiBase() + "/v1/auth/session";
  request.headers = {{"content-type", "application/json"}};
  request.body = writeJson(body);
  m_http.fetch(std::move(request), [alive = m_liveness.token(), done = std::move(done)](Result<HttpResponse> response) {
    if (!alive.isAlive()) return;
    if (!response) return done(makeError(kSessionFailed));
    Json answer = readResponseBody(response->body);
    if (!isSuccessStatus(response->status)) return done(makeError(serviceErrorText(answer).value_or(kSessionFailed)));
    auto session = readAuthSession(answer);
    if (!session) return done(makeError(kSessionMalformed));
    done(std::move(*session));
  });
}

void BrowserSessionProvider::exportAndSign(KeyPairId pair, std::vector<std::uint8_t> message,
                                           std::function<void(Result<KeyAndSignature>)> done) {
  // Holds the two results, which may arrive in either order. settle runs after each and does
  // nothing until both are in, so done is called once. An error also waits for the other half,
  // which keeps the caller from releasing the pair while that operation still uses it.
  struct Join {
    std::optional<Result<std::vector<std::uint8_t>>> publicKey, signature;
    std::function<void(Result<KeyAndSignature>)> done;
    void settle() {
      if (!publicKey || !signature) return;
      if (!publicKey->ok() || !signature->ok()) return done(makeError(kIdentitySignFailed));
      done(KeyAndSignature{std::move(publicKey->value()), std::move(signature->value())});
    }
  };
  auto join = std::make_shared<Join>();
  join->done = std::move(done);
  auto alive = m_liveness.token();
  m_keys.exportPublicKey(pair, [alive, join](Result<std::vector<std::uint8_t>> key) {
    if (!alive.isAlive()) return;
    join->publicKey = std::move(key);
    join->settle();
  });
  m_keys.sign(pair, message, [alive, join](Result<std::vector<std::uint8_t>> signature) {
    if (!alive.isAlive()) return;
    join->signature = std::move(signature);
    join->settle();
  });
}

// Drops only the session held in memory. The key pair stays in the database, so the next session
// is obtained with the same key. The callback may be empty.
void BrowserSessionProvider::forget(std::function<void(Result<void>)> done) {
  m_current.reset();
  // An authentication already under way must not fall back to the session just forgotten.
  if (m_pending) m_pending->fallback.reset();
  if (done) done({});
}

void BrowserSessionProvider::signModerationChallenge(std::string message,
                                                     std::function<void(Result<ModerationSignature>)> done) {
  // Checked before the key is opened. The required prefix keeps sign-in text from being signed
  // here, and the length counts code points, not bytes, with the limit itself allowed.
  if (!message.starts_with(kModerationPrefix) || text::codePointCount(message) > kLongestModerationText)
    return done(makeError(kInvalidModerationChallenge));
  auto alive = m_liveness.token();
  m_identity.getOrCreate([this, alive, message = std::move(message), done = std::move(done)](Result<KeyPairId> pair) {
    if (!alive.isAlive()) return;
    if (!pair) return done(pair.error());
    KeyPairId key = *pair;
    exportAndSign(key, utf8Bytes(message), [this, alive, key, done](Result<KeyAndSignature> signedParts) {
      if (!alive.isAlive()) return;
      m_keys.releasePair(key);
      if (!signedParts) return done(signedParts.error());
      done(ModerationSignature{base64::encodeUrl(signedParts->first), base64::encodeUrl(signedParts->second)});
    });
  });
}

}  // namespace lanternby
