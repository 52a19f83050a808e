/*
 * Drives the session provider against a fake platform with scripted HTTP replies, a hand-moved
 * clock and an in-memory key database. A test scripts the replies, calls the provider, runs the
 * loop's tasks and then looks at the result, the recorded requests and the key store. Signatures
 * are verified with libsodium, so the signed text is checked and not just its shape. Hooks on key
 * operations change the database in the middle of a creation to stage races between tabs.
 */
#include "browser_session_provider.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "common/base64.h"
#include "interface/platform/fake/fake_platform.h"
#include "scripted_session_provider_for_testing.h"

namespace lanternby {
namespace {

HttpResponse reply(int status, std::string body) { return HttpResponse{status, std::move(body), ""}; }

using testing::accountJson;
using testing::sessionJson;

constexpr char kBase[] = "http://127.0.0.1:8787";
constexpr char kChallengeUrl[] = "http://127.0.0.1:8787/v1/auth/challenge";
constexpr char kSessionUrl[] = "http://127.0.0.1:8787/v1/auth/session";
constexpr double kMinute = 60'000;

// The buffer starts at the text's length, which is more than decoding needs, and is cut to the
// real size: 43 characters become 32 bytes. Text that does not decode gives an empty vector, which
// the size assertions in the tests catch.
std::vector<std::uint8_t> fromBase64Url(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return {};
  bytes.resize(length);
  return bytes;
}

class BrowserProviderTest : public ::testing::Test {
 protected:
  explicit BrowserProviderTest(std::shared_ptr<FakeIndexedDb> db = std::make_shared<FakeIndexedDb>())
      : fake(std::move(db)), provider(fake.keys, fake.http, fake.loop, [] { return std::string(kBase); }) {
    if (sodium_init() < 0) ADD_FAILURE() << "libsodium";
  }

  // Scripts one full exchange: a challenge reply and a session reply. The expiry counts from the
  // loop's time at this call, not from the time of the later request, so advance the clock before
  // calling it.
  void scriptExchange(double expiresInMs, const std::string& token = "token-1") {
    fake.http.respondOnce("POST", kChallengeUrl, reply(200, R"({"challengeId":"c1","challenge":"xyz"})"));
    fake.http.respondOnce("POST", kSessionUrl,
                          reply(200, writeJson(sessionJson(token, fake.loop.nowMs() + expiresInMs, accountJson()))));
  }

  // Runs the loop before returning because the callback writes to a local variable. If the
  // callback has not run, the test is marked as failed and gets an error result, so later lines do
  // not read an empty optional.
  Result<AuthSession> obtain(bool force = false) {
    std::optional<Result<AuthSession>> outcome;
    provider.session(force, [&](Result<AuthSession> session) { outcome = std::move(session); });
    fake.loop.runTasks();
    EXPECT_TRUE(outcome) << "the session call did not complete";
    return outcome.value_or(makeError("did-not-complete"));
  }

  // Reduces the outcome to one string, so that an unexpected success shows up as "ok" in a failed
  // comparison.
  std::string errorOf(bool force = false) {
    auto outcome = obtain(force);
    return outcome.ok() ? "ok" : outcome.error().code;
  }

  // Declared before the provider, which keeps references into it, so it is built first and
  // destroyed last.
  FakePlatform fake;
  BrowserSessionProvider provider;
};

TEST_F(BrowserProviderTest, ExchangeSignsTheChallengeWithTheStoredKey) {
  scriptExchange(60 * kMinute);
  auto session = obtain();
  ASSERT_TRUE(session.ok()) << session.error().code;
  EXPECT_EQ(session->accessToken, "token-1");

  ASSERT_EQ(fake.http.count("POST", kChallengeUrl), 1u);
  const HttpRequest challenge = fake.http.requestsTo("POST", kChallengeUrl)[0];
  // The challenge request identifies nobody: the public key is sent only with the session request.
  EXPECT_FALSE(challenge.body);
  EXPECT_TRUE(challenge.headers.empty());

  ASSERT_EQ(fake.http.count("POST", kSessionUrl), 1u);
  const HttpRequest request = fake.http.requestsTo("POST", kSessionUrl)[0];
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"content-type", "application/json"}}));
  Json body = *parseJson(*request.body);
  EXPECT_EQ(body["challengeId"], "c1");
  std::string publicKey = body["publicKey"].get<std::string>();
  std::string signature = body["signature"].get<std::string>();
  // Unpadded lengths: a 32-byte key takes 43 characters and a 64-byte signature takes 86.
  EXPECT_EQ(publicKey.size(), 43u);
  EXPECT_EQ(signature.size(), 86u);

  auto stored = fake.keys.indexedDb().pair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName);
  ASSERT_TRUE(stored);
  EXPECT_EQ(publicKey, base64::encodeUrl(stored->publicKey));
  // Written out in full and not built from the provider's constant, so a change to the prefix or
  // the separators makes the verification below fail.
  std::string signedText = "lanternby-auth-v1:c1:xyz";
  std::vector<std::uint8_t> signatureBytes = fromBase64Url(signature);
  std::vector<std::uint8_t> keyBytes = fromBase64Url(publicKey);
  ASSERT_EQ(signatureBytes.size(), 64u);
  EXPECT_EQ(
      crypto_sign_verify_detached(signatureBytes.data(), reinterpret_cast<const unsigned char*>(signedText.data()),
                                  signedText.size(), keyBytes.data()),
      0);

  EXPECT_EQ(fake.keys.openDatabases(), 0u) << "the key database is closed after use";
  EXPECT_EQ(fake.keys.heldPairs(), 0u) << "the key handles are released";

  // A second exchange signs with the same stored key.
  scriptExchange(5 * kMinute, "token-2");
  // Forced because the first session still has 60 minutes left and would otherwise be returned
  // without an exchange.
  ASSERT_TRUE(obtain(true).ok());
  Json second = *parseJson(*fake.http.requestsTo("POST", kSessionUrl)[1].body);
  EXPECT_EQ(second["publicKey"], publicKey);
  // Still one generation after two exchanges: the second run read the key that the first had
  // stored.
  EXPECT_EQ(fake.keys.count(KeyOperation::Generate), 1);
}

TEST_F(BrowserProviderTest, TwentyMinuteSessionIsCachedTenMinuteOneIsRenewed) {
  scriptExchange(20 * kMinute, "token-20");
  ASSERT_TRUE(obtain().ok());
  // No further reply is scripted at this point, so the token has to come from memory.
  EXPECT_EQ(obtain()->accessToken, "token-20");
  EXPECT_EQ(fake.http.count("POST", kChallengeUrl), 1u) << "more than 15 minutes left: served from the cache";

  // 20 - 10 = 10 minutes, which is below the 15-minute margin but not expired, so the next call
  // asks for a new session.
  fake.loop.advance(10 * kMinute);  // now 10 minutes are left
  scriptExchange(60 * kMinute, "token-60");
  EXPECT_EQ(obtain()->accessToken, "token-60");
  EXPECT_EQ(fake.http.count("POST", kChallengeUrl), 2u);
}

// One session passes through three states: below the margin but valid, where an unforced call
// falls back to it; the same session with a forced call, which reports the error; and expired,
// where the unforced call fails too.
TEST_F(BrowserProviderTest, FailedRenewalKeepsTheTenMinuteSessionButAForcedCallFails) {
  scriptExchange(10 * kMinute, "token-10");
  ASSERT_TRUE(obtain(true).ok());

  fake.http.respond("POST", kChallengeUrl, reply(503, R"({"error":"maintenance"})"));
  // Ten minutes are below the margin, so this call does try to renew. The 503 then makes finish
  // hand back the old session.
  EXPECT_EQ(obtain()->accessToken, "token-10");
  EXPECT_EQ(errorOf(true), "maintenance");

  // The session had 10 minutes, so after 11 the fallback no longer qualifies and the service's
  // error comes through.
  fake.loop.advance(11 * kMinute);  // the kept session has now expired
  EXPECT_EQ(errorOf(), "maintenance");
}

TEST_F(BrowserProviderTest, ConcurrentCallersShareOneAuthentication) {
  scriptExchange(60 * kMinute);
  std::vector<std::string> tokens;
  // All three calls are made before the loop runs, so the second and third find an authentication
  // pending and join it. The forced one in the middle does not start its own.
  for (bool force : {false, true, false})
    provider.session(force,
                     [&](Result<AuthSession> session) { tokens.push_back(session.ok() ? session->accessToken : "x"); });
  fake.loop.runTasks();
  EXPECT_EQ(tokens, (std::vector<std::string>{"token-1", "token-1", "token-1"}));
  EXPECT_EQ(fake.http.count("POST", kChallengeUrl), 1u);
  EXPECT_EQ(fake.http.count("POST", kSessionUrl), 1u);
}

TEST_F(BrowserProviderTest, ForgetDropsTheSessionButKeepsTheKey) {
  scriptExchange(60 * kMinute);
  ASSERT_TRUE(obtain().ok());
  // An empty callback is allowed here; forget checks for one before calling it.
  provider.forget({});
  EXPECT_FALSE(provider.currentForTesting());
  scriptExchange(60 * kMinute, "token-2");
  EXPECT_EQ(obtain()->accessToken, "token-2");
  // The new session came from a second exchange, yet no second key was generated, so forgetting
  // leaves the stored pair alone.
  EXPECT_EQ(fake.keys.count(KeyOperation::Generate), 1);
}

// Walks the chain in order, from missing browser features through key storage and signing to the
// two HTTP requests, and pins the error code for a failure at each step. A refusal with an error
// field passes the service's text on, and one without it gives the general code.
TEST_F(BrowserProviderTest, ErrorTexts) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> setUp;
    const char* error;
  };
  auto challenge = [](int status, const char* body) {
    return [=](FakePlatform& fake) { fake.http.respond("POST", kChallengeUrl, reply(status, body)); };
  };
  // The session request is sent only after a good challenge and a signature, so these cases script
  // a valid challenge first.
  auto session = [](int status, const char* body) {
    return [=](FakePlatform& fake) {
      fake.http.respond("POST", kChallengeUrl, reply(200, R"({"challengeId":"c1","challenge":"xyz"})"));
      fake.http.respond("POST", kSessionUrl, reply(status, body));
    };
  };
  const Case cases[] = {
      {"no Web Crypto", [](FakePlatform& f) { f.keys.setHasWebCrypto(false); }, "browser-cryptography-unavailable"},
      {"no key database", [](FakePlatform& f) { f.keys.setHasKeyDatabase(false); },
       "browser-identity-storage-unavailable"},
      {"database will not open", [](FakePlatform& f) { f.keys.failNext(KeyOperation::Open); },
       "browser-identity-storage-unavailable"},
      {"read fails", [](FakePlatform& f) { f.keys.failNext(KeyOperation::Read); }, "browser-identity-read-failed"},
      {"no Ed25519", [](FakePlatform& f) { f.keys.failNext(KeyOperation::Generate); }, "browser-ed25519-unavailable"},
      {"write fails", [](FakePlatform& f) { f.keys.failNext(KeyOperation::Add); }, "browser-identity-write-failed"},
      {"signing fails",
       [](FakePlatform& f) {
         // Signing comes after the challenge reply, so without this reply the case would fail
         // earlier with a different code.
         f.http.respond("POST", kChallengeUrl, reply(200, R"({"challengeId":"c1","challenge":"xyz"})"));
         f.keys.failNext(KeyOperation::Sign);
       },
       "browser-identity-sign-failed"},
      {"challenge refused with a reason", challenge(429, R"({"error":"rate-limited"})"), "rate-limited"},
      {"challenge refused without one", challenge(500, "oops"), "authentication-challenge-failed"},
      {"challenge unreachable", [](FakePlatform& f) { f.http.fail("POST", kChallengeUrl); },
       "authentication-challenge-failed"},
      {"challenge without id", challenge(200, R"({"challenge":"xyz"})"), "authentication-challenge-malformed"},
      {"challenge unreadable", challenge(200, "<html>"), "authentication-challenge-malformed"},
      {"session refused with a reason", session(401, R"({"error":"authentication-failed"})"), "authentication-failed"},
      {"session refused without one", session(502, ""), "authentication-session-failed"},
      {"session not a session", session(200, R"({"accessToken":"t"})"), "authentication-session-malformed"},
  };
  for (const Case& c : cases) {
    // A new platform and provider for each case, so that a stored key, a scripted reply or a
    // planned failure does not carry over. These locals hide the fixture's members of the same
    // names.
    FakePlatform fake;
    BrowserSessionProvider provider(fake.keys, fake.http, fake.loop, [] { return std::string(kBase); });
    c.setUp(fake);
    std::optional<Result<AuthSession>> outcome;
    provider.session(false, [&](Result<AuthSession> session) { outcome = std::move(session); });
    fake.loop.runTasks();
    ASSERT_TRUE(outcome) << c.name;
    ASSERT_FALSE(outcome->ok()) << c.name;
    EXPECT_EQ(outcome->error().code, c.error) << c.name;
    // Checked for failures as well, since the early returns in the chain are where an open
    // database or a held key could be left behind.
    EXPECT_EQ(fake.keys.openDatabases(), 0u) << c.name << ": the database is closed in every case";
    EXPECT_EQ(fake.keys.heldPairs(), 0u) << c.name;
  }
}

TEST_F(BrowserProviderTest, AnotherTabsKeyWinsTheCreationRace) {
  auto theirs = FakeKeyMaterial::generate();
  // The hook stores the other key during the add, after the first read found nothing and a pair
  // was generated. The add then meets an existing entry, and the store must read that one back.
  fake.keys.setHook(KeyOperation::Add,
                    [&] { fake.keys.indexedDb().putPair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName, theirs); });
  scriptExchange(60 * kMinute);
  ASSERT_TRUE(obtain().ok());
  Json body = *parseJson(*fake.http.requestsTo("POST", kSessionUrl)[0].body);
  EXPECT_EQ(body["publicKey"], base64::encodeUrl(theirs->publicKey));
  // Compares the stored entry itself, to show that the losing tab did not overwrite the winner's
  // key.
  EXPECT_EQ(fake.keys.indexedDb().pair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName), theirs);
  EXPECT_EQ(fake.keys.heldPairs(), 0u) << "the losing key is released";
}

TEST_F(BrowserProviderTest, ADamagedStoredKeyIsReplaced) {
  // The entry exists but cannot be used. The read has to treat it as no pair, and the add has to
  // replace it, for the exchange to succeed.
  fake.keys.indexedDb().putPair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName, FakeKeyMaterial::unusable());
  scriptExchange(60 * kMinute);
  auto session = obtain();
  ASSERT_TRUE(session.ok()) << session.error().code;
  auto stored = fake.keys.indexedDb().pair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName);
  ASSERT_TRUE(stored && stored->usable);
  Json body = *parseJson(*fake.http.requestsTo("POST", kSessionUrl)[0].body);
  EXPECT_EQ(body["publicKey"], base64::encodeUrl(stored->publicKey)) << "the exchange signs with the new stored key";
}

TEST_F(BrowserProviderTest, EntrySpoiledAfterLosingTheRaceFails) {
  // Another tab's usable key wins the add, and the entry is spoiled before it can be read back.
  fake.keys.setHook(KeyOperation::Add, [&] {
    fake.keys.indexedDb().putPair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName, FakeKeyMaterial::generate());
    // Set from inside the add hook so that the first read is not affected. Only the read after the
    // lost race finds the spoiled entry.
    fake.keys.setHook(KeyOperation::Read, [&] {
      fake.keys.indexedDb().putPair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName, FakeKeyMaterial::unusable());
    });
  });
  // The second read works but yields no pair, which is a different error from a failed read.
  EXPECT_EQ(errorOf(), "browser-identity-race-failed");
}

TEST_F(BrowserProviderTest, AFailedExchangeBegunBeforeForgetDoesNotFallBackToTheForgottenSession) {
  scriptExchange(10 * kMinute, "token-10");
  ASSERT_TRUE(obtain(true).ok());
  fake.http.respond("POST", kChallengeUrl, reply(503, R"({"error":"maintenance"})"));
  std::optional<Result<AuthSession>> outcome;
  // Unforced with 10 minutes left, so an authentication starts and keeps "token-10" as its
  // fallback. forget is called before the loop runs the reply. If it cleared only the current
  // session, the 503 would bring the forgotten one back.
  provider.session(false, [&](Result<AuthSession> session) { outcome = std::move(session); });
  provider.forget({});
  fake.loop.runTasks();
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok()) << "came back with " << (*outcome)->accessToken;
  EXPECT_EQ(outcome->error().code, "maintenance");
  EXPECT_FALSE(provider.currentForTesting());
}

// Tab B runs its whole creation while tab A is about to add its own key, over an empty store and
// over one whose entry is damaged: both tabs end with the one stored key.
TEST(BrowserProviderTabs, TwoTabsCreatingAtOnceEndWithTheSameKey) {
  for (bool damaged : {false, true}) {
    FakePlatform first;
    // Shares only the stored database with the first platform. Key operations, HTTP replies and
    // the loop are separate, as they are for two tabs.
    FakePlatform second(first.keys.sharedIndexedDb());
    if (damaged)
      first.keys.indexedDb().putPair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName, FakeKeyMaterial::unusable());
    auto base = [] { return std::string(kBase); };
    BrowserSessionProvider tabA(first.keys, first.http, first.loop, base);
    BrowserSessionProvider tabB(second.keys, second.http, second.loop, base);
    for (FakePlatform* tab : {&first, &second}) {
      tab->http.respond("POST", kChallengeUrl, reply(200, R"({"challengeId":"c1","challenge":"xyz"})"));
      tab->http.respond("POST", kSessionUrl,
                        reply(200, writeJson(sessionJson("t", tab->loop.nowMs() + 3'600'000, accountJson()))));
    }
    int done = 0;
    // By the time this runs, tab A has read the entry and generated its own pair. Tab B then
    // completes its whole creation inside the hook, so tab A's add comes second and must give way.
    first.keys.setHook(KeyOperation::Add, [&] {
      // Adds one only for a successful session, so the total of 2 checked later means that both
      // tabs completed and neither got an error.
      tabB.session(false, [&](Result<AuthSession> s) { done += s.ok(); });
      second.loop.runTasks();
    });
    tabA.session(false, [&](Result<AuthSession> s) { done += s.ok(); });
    first.loop.runTasks();
    ASSERT_EQ(done, 2) << "damaged: " << damaged;
    // Two generations prove that the race took place. With one, a tab would merely have read the
    // other's finished key and the comparison below would show little.
    EXPECT_EQ(first.keys.count(KeyOperation::Generate) + second.keys.count(KeyOperation::Generate), 2)
        << "both tabs generated a key";
    Json a = *parseJson(*first.http.requestsTo("POST", kSessionUrl)[0].body);
    Json b = *parseJson(*second.http.requestsTo("POST", kSessionUrl)[0].body);
    EXPECT_EQ(a["publicKey"], b["publicKey"]) << "damaged: " << damaged;
    auto stored = first.keys.indexedDb().pair(kKeyDatabaseName, kKeyStoreName, kKeyEntryName);
    // Equal keys in the two requests are not enough: the shared key must also be the one that
    // stays in the database for later visits.
    EXPECT_EQ(a["publicKey"], base64::encodeUrl(stored->publicKey)) << "damaged: " << damaged;
  }
}

TEST_F(BrowserProviderTest, ModerationTextIsCheckedBeforeTheKeyIsTouched) {
  // Returns the result by value after running the loop, so each call stands alone and a callback
  // that did not run appears as an error.
  auto sign = [&](std::string message) {
    std::optional<Result<ModerationSignature>> outcome;
    provider.signModerationChallenge(std::move(message),
                                     [&](Result<ModerationSignature> s) { outcome = std::move(s); });
    fake.loop.runTasks();
    return outcome.value_or(makeError("did-not-complete"));
  };
  std::string prefix = "lanternby-moderation-v1:";
  // One character over the limit: the prefix has 24 characters, so 2025 more make 2049. Each is
  // ASCII, so characters and code points agree.
  EXPECT_EQ(sign(prefix + std::string(2049 - prefix.size(), 'x')).error().code, "invalid-moderation-challenge");
  // Short enough, but it has the form of sign-in text. It must be refused here, or a moderation
  // request could obtain a signature that is valid for a session.
  EXPECT_EQ(sign("lanternby-auth-v1:c1:xyz").error().code, "invalid-moderation-challenge");
  EXPECT_EQ(fake.keys.count(KeyOperation::Open), 0) << "refused without touching the key";

  // Exactly at the limit: 24 + 2024 = 2048 characters, which must still be signed.
  std::string message = prefix + std::string(2048 - prefix.size(), 'x');
  auto signature = sign(message);
  ASSERT_TRUE(signature.ok()) << signature.error().code;
  std::vector<std::uint8_t> key = fromBase64Url(signature->publicKey);
  std::vector<std::uint8_t> bytes = fromBase64Url(signature->signature);
  ASSERT_EQ(key.size(), 32u);
  ASSERT_EQ(bytes.size(), 64u);
  // Verifies over the message as it was passed in, so the prefix is part of what is signed and
  // nothing is added to it.
  EXPECT_EQ(crypto_sign_verify_detached(bytes.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size(), key.data()),
            0);
  EXPECT_EQ(fake.keys.openDatabases(), 0u);
  EXPECT_EQ(fake.keys.heldPairs(), 0u);
}

}  // namespace
}  // namespace lanternby
