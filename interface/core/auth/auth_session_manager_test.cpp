/*
 * Drives AuthSessionManager against a scripted provider and a fake platform whose clock moves when
 * a test advances it. A test sets what the provider will answer, calls obtain to ask for a session
 * and run the queued answer, then advances time to reach the background refreshes. The size of
 * provider->forced counts the requests that reached the provider, and its entries tell which were
 * forced. Most timing checks step to one millisecond before a deadline and then onto it, which
 * pins the delay from both sides.
 */
#include "auth_session_manager.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "scripted_session_provider_for_testing.h"

namespace lanternby {
namespace {

using testing::ScriptedSessionProvider;
constexpr double kMinute = 60'000;

// The manager works out its base from these settings together with the page's location. The
// addresses expected below show the local base being used, not this built-in origin.
ServiceSettings testSettings() {
  ServiceSettings settings;
  settings.builtInApiOrigin = "https://built-in.test";
  settings.builtInPresenceUrl = "wss://built-in.test/presence";
  return settings;
}

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() {
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    // Taken before the move, as the manager owns the provider from then on. The pointer is good
    // for as long as the manager lives.
    provider = scripted.get();
    manager = std::make_unique<AuthSessionManager>(fake.platform(), testSettings(), std::move(scripted));
  }

  Result<AuthSession> obtain(bool force = false) {
    std::optional<Result<AuthSession>> outcome;
    manager->session(force, [&](Result<AuthSession> session) { outcome = std::move(session); });
    fake.loop.runTasks();
    // A callback that has not run by now shows up as this error instead of leaving the test
    // without a result.
    return outcome.value_or(makeError("did-not-complete"));
  }

  // Declared before the manager, so it is destroyed after it: the manager holds a reference to the
  // platform.
  FakePlatform fake;
  ScriptedSessionProvider* provider = nullptr;
  std::unique_ptr<AuthSessionManager> manager;
};

TEST_F(ManagerTest, AdoptionNormalisesAndTellsListenersInOrder) {
  // "friends" is not an allowed policy and the avatar is a bare path, so both kinds of normalising
  // show in the adopted account.
  provider->account = Json{{"id", "a1"},
                           {"status", "active"},
                           {"avatarUrl", "/v1/avatars/a1.jpg"},
                           {"conversationRequestPolicy", "friends"}};
  std::vector<std::string> heard;
  Registration first =
      manager->onAccount([&](const Account& account) { heard.push_back("first " + *account.avatarUrl); });
  Registration second = manager->onAccount([&](const Account&) { heard.push_back("second"); });
  EXPECT_TRUE(heard.empty()) << "no session yet";

  auto session = obtain();
  ASSERT_TRUE(session.ok());
  // Listeners are told in the order they were added, and they already get the resolved avatar.
  EXPECT_EQ(heard, (std::vector<std::string>{"first http://127.0.0.1:8787/v1/avatars/a1.jpg", "second"}));
  EXPECT_FALSE(session->account.conversationRequestPolicy);
  EXPECT_EQ(manager->account()->avatarUrl, "http://127.0.0.1:8787/v1/avatars/a1.jpg");
  EXPECT_EQ(manager->accessToken(), "token-1");
}

TEST_F(ManagerTest, ListenerAddedWhileCurrentHearsAtOnceAndCanLeave) {
  ASSERT_TRUE(obtain().ok());
  int calls = 0;
  Registration listener = manager->onAccount([&](const Account&) { ++calls; });
  EXPECT_EQ(calls, 1) << "called before onAccount returned";
  listener.reset();
  // Adopting the same token again still announces the account, so an unchanged count proves that
  // the listener has left.
  ASSERT_TRUE(obtain().ok());
  EXPECT_EQ(calls, 1);
}

TEST_F(ManagerTest, ListenerMayRemoveAnotherDuringTheAnnouncement) {
  // Both listeners join before a session exists, so neither is called on joining. The first then
  // removes the second in mid-announcement: the manager's snapshot still holds it, but each entry
  // is looked up again before its call.
  Registration second;
  int secondCalls = 0;
  Registration first = manager->onAccount([&](const Account&) { second.reset(); });
  second = manager->onAccount([&](const Account&) { ++secondCalls; });
  ASSERT_TRUE(obtain().ok());
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(ManagerTest, RefreshIsSetFifteenMinutesBeforeExpiry) {
  ASSERT_TRUE(obtain().ok());  // expires in 60 minutes
  EXPECT_EQ(provider->forced.size(), 1u);
  // 60 minutes of life less the 15-minute margin makes the refresh due at 45 minutes.
  fake.loop.advance(45 * kMinute - 1);
  EXPECT_EQ(provider->forced.size(), 1u);
  fake.loop.advance(1);
  ASSERT_EQ(provider->forced.size(), 2u);
  EXPECT_FALSE(provider->forced[1]) << "the background refresh is not forced";
}

TEST_F(ManagerTest, ExpiredSessionRefreshesFiveSecondsLater) {
  // Expired a minute ago, so it does not count as renewed. The five seconds are therefore the
  // first back-off delay, and adoption itself starts the back-off, since no refresh is scheduled
  // or running.
  provider->queue(testing::makeSession("old", fake.loop.nowMs() - kMinute, testing::accountJson()));
  ASSERT_TRUE(obtain().ok());
  fake.loop.advance(4999);
  EXPECT_EQ(provider->forced.size(), 1u);
  fake.loop.advance(1);
  EXPECT_EQ(provider->forced.size(), 2u);
}

TEST_F(ManagerTest, FailedRefreshesBackOffToFiveMinutesAndASuccessResetsThem) {
  ASSERT_TRUE(obtain().ok());
  provider->failFromNowOn("authentication-challenge-failed");
  fake.loop.advance(45 * kMinute);  // the first background refresh fails
  ASSERT_EQ(provider->forced.size(), 2u);
  // The failure at 45 minutes starts the first delay. The position then stops at the last entry of
  // the delay table, so 300000 repeats.
  for (double delay : {5000.0, 15000.0, 30000.0, 60000.0, 300000.0, 300000.0}) {
    std::size_t before = provider->forced.size();
    fake.loop.advance(delay - 1);
    EXPECT_EQ(provider->forced.size(), before) << delay;
    fake.loop.advance(1);
    EXPECT_EQ(provider->forced.size(), before + 1) << delay;
  }
  // One failure at 45 minutes and six in the loop; the counter goes on past the end of the table,
  // only the lookup is capped.
  EXPECT_EQ(manager->refreshRetryForTesting(), 7);
  EXPECT_TRUE(manager->accessToken()) << "a failed refresh leaves the session in place";

  provider->succeedFromNowOn();
  // The seventh failure left a five-minute wait pending; the refresh at its end succeeds and
  // clears the counter.
  fake.loop.advance(300000);
  EXPECT_EQ(manager->refreshRetryForTesting(), 0);
  provider->failFromNowOn("authentication-challenge-failed");
  fake.loop.advance(45 * kMinute);  // the next scheduled refresh fails again
  std::size_t before = provider->forced.size();
  fake.loop.advance(5000);
  EXPECT_EQ(provider->forced.size(), before + 1) << "back to the first delay";
}

TEST_F(ManagerTest, RefreshesThatOnlyKeepTheOldSessionBackOffToo) {
  ASSERT_TRUE(obtain().ok());
  provider->outageFromNowOn();
  // Exactly 15 minutes are left, and a renewed session needs more than that. Adoption leaves the
  // retry to the refresh's own callback while a refresh is running, so the back-off moves one
  // step, not two.
  fake.loop.advance(45 * kMinute);  // the background refresh hands back token-1, 15 minutes from expiry
  ASSERT_EQ(provider->forced.size(), 2u);
  for (double delay : {5000.0, 15000.0, 30000.0, 60000.0, 300000.0, 300000.0}) {
    std::size_t before = provider->forced.size();
    fake.loop.advance(delay - 1);
    EXPECT_EQ(provider->forced.size(), before) << delay;
    fake.loop.advance(1);
    EXPECT_EQ(provider->forced.size(), before + 1) << delay;
    if (delay == 30000.0) {
      ASSERT_TRUE(obtain().ok()) << "a request meanwhile still gets the kept session";
      // One background refresh plus this request. The next round still expects its full 60000 ms,
      // which shows that adopting the kept session neither restarts nor advances the delays.
      EXPECT_EQ(provider->forced.size(), before + 2);
    }
  }
  EXPECT_EQ(manager->accessToken(), "token-1");

  provider->succeedFromNowOn();
  fake.loop.advance(300000);
  EXPECT_EQ(manager->accessToken(), "token-2");
  EXPECT_EQ(manager->refreshRetryForTesting(), 0);
  std::size_t before = provider->forced.size();
  fake.loop.advance(45 * kMinute - 1);
  EXPECT_EQ(provider->forced.size(), before) << "the renewed session is refreshed 15 minutes before expiry";
}

TEST_F(ManagerTest, AnAnswerOnItsWayWhenForgetIsCalledDoesNotBringTheSessionBack) {
  ASSERT_TRUE(obtain().ok());
  int heard = 0;
  Registration listener = manager->onAccount([&](const Account&) { ++heard; });
  std::optional<Result<AuthSession>> outcome;
  manager->session(false, [&](Result<AuthSession> session) { outcome = std::move(session); });  // token-1, queued
  // Called while the answer is still queued. The manager notes token-1 as forgotten and turns the
  // late answer that carries it into an error before adoption, so no listener hears it and no
  // refresh is set.
  manager->forget();
  fake.loop.runTasks();
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->error().code, "authentication-session-forgotten");
  EXPECT_FALSE(manager->accessToken());
  EXPECT_EQ(heard, 1) << "only the call made when the listener was added";
  EXPECT_FALSE(manager->hasScheduledRefreshForTesting());

  auto fresh = obtain();
  ASSERT_TRUE(fresh.ok()) << "a session asked for after forgetting is a new one";
  // A different token from the forgotten one, so it is adopted as usual.
  EXPECT_EQ(fresh->accessToken, "token-2");
}

TEST_F(ManagerTest, UpdateAccountKeepsTokenAndTimer) {
  ASSERT_TRUE(obtain().ok());
  std::vector<std::string> names;
  Registration listener =
      manager->onAccount([&](const Account& account) { names.push_back(account.displayName.value_or("")); });
  Account fresher = *readAccount(Json{{"id", "0b6c3c5e-0000-4000-8000-000000000001"},
                                      {"status", "active"},
                                      {"displayName", "Juniper"},
                                      {"avatarUrl", "/v1/avatars/j.png"}});
  Account returned = manager->updateAccount(fresher);
  EXPECT_EQ(returned.avatarUrl, "http://127.0.0.1:8787/v1/avatars/j.png");
  // "Wren" comes from joining while a session is current, "Juniper" from the update.
  EXPECT_EQ(names, (std::vector<std::string>{"Wren", "Juniper"}));
  EXPECT_EQ(manager->account()->displayName, "Juniper");
  // The raw record has to follow the typed account.
  EXPECT_EQ(manager->currentForTesting()->raw["account"]["displayName"], "Juniper");
  EXPECT_EQ(manager->accessToken(), "token-1");
  EXPECT_TRUE(manager->hasScheduledRefreshForTesting());
}

TEST_F(ManagerTest, ForgetClearsAndTellsTheProvider) {
  ASSERT_TRUE(obtain().ok());
  manager->forget();
  EXPECT_FALSE(manager->account());
  EXPECT_FALSE(manager->accessToken());
  EXPECT_FALSE(manager->hasScheduledRefreshForTesting());
  // Holds without running the loop: the manager calls the provider within forget itself.
  EXPECT_EQ(provider->forgets, 1);
  // Well past the 45-minute mark at which the cancelled refresh would have fired.
  fake.loop.advance(60 * kMinute);
  EXPECT_EQ(provider->forced.size(), 1u) << "no refresh after forgetting";
}

TEST_F(ManagerTest, FailureIsPassedOnAndNothingIsAdopted) {
  // The error code passes through the manager unchanged, and adoption is skipped.
  provider->queueFailure("browser-ed25519-unavailable");
  auto outcome = obtain();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().code, "browser-ed25519-unavailable");
  EXPECT_FALSE(manager->account());
}

TEST_F(ManagerTest, FresherAccountOutlivesReadoptionOfTheSameToken) {
  // The provider keeps giving this onboarding account throughout; the active one reaches the
  // manager through updateAccount alone.
  provider->account = testing::accountJson("a1", "onboarding", "Wren");
  ASSERT_TRUE(obtain().ok());
  manager->updateAccount(*readAccount(testing::accountJson("a1", "active", "Juniper")));
  std::vector<std::string> heard;
  Registration listener = manager->onAccount([&](const Account& account) { heard.push_back(account.status); });
  ASSERT_TRUE(obtain().ok());  // the provider hands back its cached record, issued before onboarding
  // The first is heard on joining, the second on adopting the same token again, where the
  // manager's own account replaces the one in the provider's record.
  EXPECT_EQ(heard, (std::vector<std::string>{"active", "active"}));
  EXPECT_EQ(manager->account()->displayName, "Juniper");

  // With a new token the manager has no fresher account to prefer, so the provider's is taken.
  ASSERT_TRUE(obtain(true).ok());  // a new token carries the service's own account again
  EXPECT_EQ(heard.back(), "onboarding");
}

TEST(ManagerProviderChoice, HostCommandsInsideTheHostBrowserKeyOutside) {
  {
    FakePlatform fake;
    fake.host.setInHost(true);
    auto manager = AuthSessionManager::create(fake.platform(), testSettings());
    // The outcome is ignored: the first step taken is enough to tell which provider was chosen.
    manager->session(false, [](Result<AuthSession>) {});
    fake.loop.runTasks();
    EXPECT_EQ(fake.host.invocationsOf("auth_session").size(), 1u);
    EXPECT_TRUE(fake.http.requests().empty());
  }
  {
    // A platform of its own, so that its record of calls starts empty.
    FakePlatform fake;
    auto manager = AuthSessionManager::create(fake.platform(), testSettings());
    manager->session(false, [](Result<AuthSession>) {});
    fake.loop.runTasks();
    EXPECT_TRUE(fake.host.invocations().empty());
    EXPECT_EQ(fake.http.count("POST", "http://127.0.0.1:8787/v1/auth/challenge"), 1u);
  }
}

}  // namespace
}  // namespace lanternby
