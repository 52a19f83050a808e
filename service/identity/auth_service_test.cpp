/*
 * Tests AuthService on a database file in a temporary directory, with a clock that moves only when
 * a test advances it. The sign-in tests issue a challenge, let a TestIdentity build the signed
 * body and pass it to createSession, then check the session or the error. Between them they cover
 * token lifetime, single use of challenges, malformed requests, and suspended and deleted
 * accounts.
 */
#include "service/identity/auth_service.h"

#include "service/base/json.h"
#include "service/storage/database.h"
#include "service/testing/manual_clock.h"
#include "service/testing/temp_dir.h"
#include "service/testing/test_identity.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(m_dir.path() / "lanternby.db");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
    // pointers below still null.
    ASSERT_TRUE(opened);
    m_db = std::move(*opened);
    m_accounts = std::make_unique<AccountStore>(*m_db);
    m_auth = std::make_unique<AuthService>(*m_accounts, m_clock);
  }

  IssuedChallenge challenge() { return m_auth->issueChallenge("127.0.0.0/24"); }

  // Runs a whole exchange on a challenge of its own, so a test can sign the same identity in
  // repeatedly.
  ApiResult<IssuedSession> signIn(const testing::TestIdentity& identity) {
    auto issued = challenge();
    return m_auth->createSession(identity.sessionBody(issued.challengeId, issued.challenge));
  }

  // Members are destroyed in reverse order: the service before the store it refers to, the store
  // before the database, and the database before its directory.
  testing::TempDir m_dir;
  testing::ManualClock m_clock;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<AccountStore> m_accounts;
  std::unique_ptr<AuthService> m_auth;
};

TEST_F(AuthServiceTest, ChallengesAreColonFreeAndUnique) {
  auto a = challenge(), b = challenge();
  EXPECT_NE(a.challengeId, b.challengeId);
  EXPECT_NE(a.challenge, b.challenge);
  EXPECT_EQ(a.challenge.size(), 43u);
  // The signed text joins the id and the challenge with colons, so a colon inside either would
  // blur where one ends.
  EXPECT_EQ((a.challengeId + a.challenge).find(':'), std::string::npos);
}

TEST_F(AuthServiceTest, ASignedChallengeGivesATokenForTheKeysAccount) {
  auto identity = testing::TestIdentity::generate();
  auto first = signIn(identity);
  ASSERT_TRUE(first) << first.error().code;
  EXPECT_EQ(first->account.status, AccountStatus::Onboarding);
  EXPECT_EQ(first->expiresAtMs, m_clock.nowMs() + 3'600'000);
  EXPECT_EQ(first->accessToken.size(), 43u);
  auto session = m_auth->sessionFor(first->accessToken);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->accountId, first->account.id);

  // The same key must lead back to the same account, with a new token each time.
  auto second = signIn(identity);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->account.id, first->account.id);
  EXPECT_NE(second->accessToken, first->accessToken);
  EXPECT_TRUE(m_auth->sessionFor(first->accessToken));  // several live tokens are normal
}

TEST_F(AuthServiceTest, TokensEndAfterAnHour) {
  auto session = signIn(testing::TestIdentity::generate());
  ASSERT_TRUE(session);
  // One millisecond short of the 3,600,000 ms lifetime. The next step makes the clock equal to
  // expiresAtMs, which shows that a token is already dead at that instant.
  m_clock.advance(3'599'999);
  EXPECT_TRUE(m_auth->sessionFor(session->accessToken));
  m_clock.advance(1);
  EXPECT_FALSE(m_auth->sessionFor(session->accessToken));
  EXPECT_FALSE(m_auth->sessionFor(""));
  EXPECT_FALSE(m_auth->sessionFor("not-a-token"));
}

TEST_F(AuthServiceTest, EachChallengeServesOneAttemptWithinItsLife) {
  auto identity = testing::TestIdentity::generate();
  auto stranger = testing::TestIdentity::generate();

  // A failed attempt spends the challenge: the right signature afterwards is refused too.
  auto spent = challenge();
  // The stranger signs the right challenge with the wrong key. Swapping in our public key keeps
  // each field well formed, so the request gets past parsing and fails at the signature check.
  std::string wrong = stranger.sessionBody(spent.challengeId, spent.challenge);
  auto forged = parseJsonObject(wrong).value();
  forged["publicKey"] = identity.publicKeyText();  // the stranger's signature with our key
  auto attempt = m_auth->createSession(toJsonText(forged));
  ASSERT_FALSE(attempt);
  EXPECT_EQ(attempt.error().code, "authentication-failed");
  EXPECT_EQ(attempt.error().status, 401);
  // This body would have succeeded as a first attempt; it fails only because the forged one
  // already took the challenge.
  EXPECT_FALSE(m_auth->createSession(identity.sessionBody(spent.challengeId, spent.challenge)));

  // A success cannot be replayed.
  auto once = challenge();
  std::string body = identity.sessionBody(once.challengeId, once.challenge);
  EXPECT_TRUE(m_auth->createSession(body));
  EXPECT_FALSE(m_auth->createSession(body));

  // The signed text is rebuilt from the stored challenge: signing another text fails.
  auto other = challenge();
  // The id is live and the signature is genuine, but it covers a different text from the one the
  // service builds.
  EXPECT_FALSE(m_auth->createSession(identity.sessionBody(other.challengeId, "chosen-by-client")));

  // Challenges live two minutes.
  auto old = challenge();
  // The clock lands exactly on the end of the lifetime, so this also pins down that the last
  // instant no longer counts.
  m_clock.advance(ChallengeStore::kLifetimeMs);
  EXPECT_FALSE(m_auth->createSession(identity.sessionBody(old.challengeId, old.challenge)));
}

TEST_F(AuthServiceTest, AMalformedRequestIsRefusedAndStillSpendsItsChallenge) {
  auto identity = testing::TestIdentity::generate();
  auto issued = challenge();
  auto json = parseJsonObject(identity.sessionBody(issued.challengeId, issued.challenge)).value();
  // The id stays readable in the refused body, which is how createSession can still find the
  // challenge and spend it.
  json["publicKey"] = json["publicKey"].get<std::string>() + "=";  // padding is not allowed
  auto refused = m_auth->createSession(toJsonText(json));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "invalid-auth-request");
  // The correct body for the same challenge now comes too late.
  EXPECT_FALSE(m_auth->createSession(identity.sessionBody(issued.challengeId, issued.challenge)));
}

TEST_F(AuthServiceTest, SuspendedAndDeletedAccountsStillGetASessionShowingTheirStatus) {
  auto identity = testing::TestIdentity::generate();
  auto first = signIn(identity);
  ASSERT_TRUE(first);
  // The ban ends 60,000 ms from now and the clock is not moved, so it is still in force at the
  // next sign-in.
  ASSERT_TRUE(m_accounts->suspend(first->account.id, m_clock.nowMs() + 60'000, "LB-REF", m_clock.nowMs()));
  auto suspended = signIn(identity);
  ASSERT_TRUE(suspended);
  EXPECT_EQ(suspended->account.status, AccountStatus::TemporarilyBanned);
  EXPECT_EQ(suspended->account.banReference, "LB-REF");

  ASSERT_TRUE(m_accounts->markDeleted(first->account.id, m_clock.nowMs()));
  auto deleted = signIn(identity);
  ASSERT_TRUE(deleted);
  // The ban has not run out either, so this also shows that deletion takes precedence over it.
  EXPECT_EQ(deleted->account.status, AccountStatus::Deleted);
  // The key still belongs to the deleted account; signing in does not create a new one in its
  // place.
  EXPECT_EQ(deleted->account.id, first->account.id);
}

}  // namespace
}  // namespace lanternby
