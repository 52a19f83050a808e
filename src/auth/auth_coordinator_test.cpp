/*
 * Checks when the coordinator reuses, renews, falls back on or drops a session, judging by the
 * token that comes back and the requests the service saw. A successful exchange brings the next
 * numbered token, so token-2 proves a second one. Session age moves only when a test advances the
 * manual clock. In the concurrent cases the service holds its challenges: one thread is parked
 * inside an exchange, the other call is made, then the challenges are released and the threads
 * joined.
 */
#include "auth_coordinator.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fake/fake_auth_service.h"
#include "fake/manual_clock.h"
#include "fake/memory_credential_store.h"
#include "session_refresher.h"

namespace lanternby::auth {
namespace {

using namespace std::chrono_literals;

// One coordinator on a scripted service, an in-memory store and a manual clock.
class Harness {
 public:
  Harness() {
    auto http = std::make_unique<ScriptedHttpClient>();
    auto store = std::make_unique<MemoryCredentialStore>();
    auto clock = std::make_unique<ManualClock>();
    // The raw pointers are taken before ownership moves to the coordinator, and stay valid only as
    // long as it lives.
    m_http = http.get();
    m_store = store.get();
    m_clock = clock.get();
    m_service.attach(*m_http);
    m_coordinator =
        std::make_unique<AuthCoordinator>(std::move(http), std::move(store), std::move(clock), "http://service.test");
  }

  // The token of the session obtained, or "error: " and the failure text.
  std::string token(bool force = false) {
    SessionResult result = m_coordinator->session(force);
    if (!result) return "error: " + result.error().code;
    return result.value().accessToken;
  }

  // Starts a call on its own thread; the result lands in `out`.
  std::thread tokenLater(std::string& out, bool force = false) {
    // The thread writes to `out` by reference, so a test must join it before reading the string or
    // letting it go out of scope.
    return std::thread([this, &out, force] { out = token(force); });
  }

  void waitForWaitingCallers(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m_coordinator->waitingCallersForTesting() < count) {
      // A fatal assertion leaves only this helper, so the calling test still goes on to release
      // the challenges and join its threads.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "callers never lined up";
      std::this_thread::sleep_for(1ms);
    }
  }

  FakeAuthService m_service;  // outlives the client that calls it
  ScriptedHttpClient* m_http = nullptr;
  MemoryCredentialStore* m_store = nullptr;
  ManualClock* m_clock = nullptr;
  std::unique_ptr<AuthCoordinator> m_coordinator;
};

// The harness is kept apart from the fixture so that a plain test can build a new one for each row
// of a table.
class AuthCoordinatorTest : public testing::Test, public Harness {};

TEST_F(AuthCoordinatorTest, ASessionIsReusedUntilFifteenMinutesBeforeItsHourEnds) {
  EXPECT_EQ(token(), "token-1");
  m_clock->advance(44min);
  EXPECT_EQ(token(), "token-1");
  m_clock->advance(59s);
  EXPECT_EQ(token(), "token-1");
  EXPECT_EQ(m_service.challengeRequests(), 1);
  EXPECT_EQ(m_store->reads(), 1);  // no store access while the session is fresh

  m_clock->advance(1s);  // 45 minutes
  EXPECT_EQ(token(), "token-2");
  EXPECT_EQ(m_service.challengeRequests(), 2);
  // Renewed at second 2700, the session ends at 6300; now it is 5340, and 5340 + 900 = 6240 is
  // still below that.
  m_clock->advance(44min);  // the hour counts from the renewal
  EXPECT_EQ(token(), "token-2");
}

TEST_F(AuthCoordinatorTest, AForcedCallAuthenticatesEvenWhenTheSessionIsFresh) {
  EXPECT_EQ(token(), "token-1");
  EXPECT_EQ(token(true), "token-2");
  EXPECT_EQ(token(), "token-2");
}

TEST_F(AuthCoordinatorTest, SimultaneousCallsShareOneExchange) {
  m_service.holdChallenges();
  std::string first, second;
  std::thread one = tokenLater(first);
  m_service.waitForChallengeRequests(1);
  std::thread two = tokenLater(second);
  // The coordinator counts a waiter under its lock and gives the lock up only by sleeping, so once
  // the count reads 1 the second call is committed to sharing the first exchange.
  waitForWaitingCallers(1);
  m_service.releaseChallenges();
  one.join();
  two.join();

  EXPECT_EQ(first, "token-1");
  EXPECT_EQ(second, "token-1");
  EXPECT_EQ(m_service.challengeRequests(), 1);
  EXPECT_EQ(m_service.sessionRequests(), 1);
}

// Nothing is cached here, so there is no fallback and the error itself becomes the shared outcome.
// One challenge request shows that the waiter did not try again.
TEST_F(AuthCoordinatorTest, CallersWaitingOnAFailedExchangeShareItsFailure) {
  m_service.setUnreachable(true);
  m_service.holdChallenges();
  std::string first, second;
  std::thread one = tokenLater(first);
  m_service.waitForChallengeRequests(1);
  std::thread two = tokenLater(second);
  waitForWaitingCallers(1);
  m_service.releaseChallenges();
  one.join();
  two.join();

  EXPECT_EQ(first, "error: authentication server is unavailable");
  EXPECT_EQ(second, "error: authentication server is unavailable");
  EXPECT_EQ(m_service.challengeRequests(), 1);
}

TEST_F(AuthCoordinatorTest, AForcedCallerThatWaitedRunsItsOwnExchange) {
  m_service.holdChallenges();
  std::string first, forced;
  std::thread one = tokenLater(first);
  m_service.waitForChallengeRequests(1);
  // The token the first caller brings is fresh, yet the forced caller passes over both the cache
  // and the shared outcome, hence the second challenge request.
  std::thread two = tokenLater(forced, true);
  waitForWaitingCallers(1);
  m_service.releaseChallenges();
  one.join();
  two.join();

  EXPECT_EQ(first, "token-1");
  EXPECT_EQ(forced, "token-2");
  EXPECT_EQ(m_service.challengeRequests(), 2);
}

// Every row reaches the service, either by force or by being past 45 minutes, so the failure path
// decides the result. At 59:59 the end, 3600, is still greater than 3599 and the session is
// returned; at 60:00 it is equal and the error comes through.
TEST(AuthCoordinator, AnUnreachableServiceFallsBackToTheCachedSessionWithinItsHour) {
  struct Case {
    std::chrono::seconds age;
    bool force;
    const char* expected;
  } cases[] = {
      {50min, false, "token-1"},
      {50min, true, "token-1"},
      {10min, true, "token-1"},
      {59min + 59s, false, "token-1"},
      {59min + 59s, true, "token-1"},
      {60min, false, "error: authentication server is unavailable"},
      {60min, true, "error: authentication server is unavailable"},
      {3h, false, "error: authentication server is unavailable"},
  };
  for (const Case& c : cases) {
    Harness fresh;
    ASSERT_EQ(fresh.token(), "token-1");
    fresh.m_service.setUnreachable(true);
    fresh.m_clock->advance(c.age);
    EXPECT_EQ(fresh.token(c.force), c.expected) << c.age.count() << " s, force " << c.force;
  }
}

TEST_F(AuthCoordinatorTest, AfterTheHourAFailureLeavesNothingUsableAndTheNextSuccessIsCached) {
  EXPECT_EQ(token(), "token-1");
  m_service.setUnreachable(true);
  // At second 3660 the session is past its end of 3600. The error that follows is not cached: a
  // last outcome goes only to callers that waited, so the next call asks the service again.
  m_clock->advance(61min);
  EXPECT_EQ(token(), "error: authentication server is unavailable");
  m_service.setUnreachable(false);
  EXPECT_EQ(token(), "token-2");
  EXPECT_EQ(token(), "token-2");
  EXPECT_EQ(m_service.challengeRequests(), 3);  // the failed attempt asked too
}

TEST_F(AuthCoordinatorTest, ForgettingMakesTheNextCallAuthenticate) {
  EXPECT_EQ(token(), "token-1");
  m_coordinator->forget();
  EXPECT_EQ(token(), "token-2");
  EXPECT_EQ(m_service.challengeRequests(), 2);
}

TEST_F(AuthCoordinatorTest, AnExchangeRunningWhileForgettingStillStoresItsSession) {
  m_service.holdChallenges();
  std::string first;
  std::thread one = tokenLater(first);
  m_service.waitForChallengeRequests(1);
  // The forget count matters only to an exchange that fails; this one succeeds, so its session is
  // cached and the later call sends no challenge request.
  m_coordinator->forget();
  m_service.releaseChallenges();
  one.join();

  EXPECT_EQ(first, "token-1");
  EXPECT_EQ(token(), "token-1");
  EXPECT_EQ(m_service.challengeRequests(), 1);
}

TEST_F(AuthCoordinatorTest, AFailedExchangeDoesNotBringBackAForgottenSession) {
  EXPECT_EQ(token(), "token-1");
  m_clock->advance(50min);  // due, but still within its hour
  m_service.setUnreachable(true);
  m_service.holdChallenges();
  std::string renewal;
  std::thread one = tokenLater(renewal);
  // By the second challenge request the exchange has already copied the old session as its
  // fallback. Forgetting now clears the cache but not that copy; only the changed forget count, 1
  // against 0 at the start, keeps it from being returned.
  m_service.waitForChallengeRequests(2);
  m_coordinator->forget();
  m_service.releaseChallenges();
  one.join();

  EXPECT_EQ(renewal, "error: authentication server is unavailable");
  m_service.setUnreachable(false);
  EXPECT_EQ(token(), "token-2");
  EXPECT_EQ(m_service.challengeRequests(), 3);
}

// An empty cache must not lead to an exchange, so neither the service nor the credential store is
// touched before the first real request for a session.
TEST_F(AuthCoordinatorTest, RefreshingDoesNothingUntilASessionWasObtained) {
  m_coordinator->refreshIfCached();
  EXPECT_TRUE(m_http->requests().empty());
  EXPECT_EQ(m_store->reads(), 0);

  EXPECT_EQ(token(), "token-1");
  m_coordinator->refreshIfCached();  // fresh: nothing to do
  EXPECT_EQ(m_service.challengeRequests(), 1);

  m_clock->advance(45min);
  m_coordinator->refreshIfCached();
  EXPECT_EQ(m_service.challengeRequests(), 2);
  EXPECT_EQ(token(), "token-2");
}

TEST_F(AuthCoordinatorTest, TheRefresherRenewsADueSessionOnItsOwn) {
  EXPECT_EQ(token(), "token-1");
  SessionRefresher refresher(*m_coordinator, 5ms);
  m_clock->advance(45min);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // This waits in real time, because the manual clock stands still and the renewal is not started
  // by this thread.
  while (m_service.sessionRequests() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  // The count stays at 2 because later looks find the renewed session fresh while the manual clock
  // does not move.
  EXPECT_EQ(m_service.sessionRequests(), 2);
  // Should the renewal still be finishing, this call waits for it and shares its outcome, so the
  // token is the same either way.
  EXPECT_EQ(token(), "token-2");
}

}  // namespace
}  // namespace lanternby::auth
