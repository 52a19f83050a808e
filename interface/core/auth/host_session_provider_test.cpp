/*
 * Drives HostSessionProvider against a fake platform whose host gives scripted answers, then
 * checks the command used, its JSON arguments and the typed result. The fixture's run helper
 * starts a call, drains the loop and returns the one outcome, so the tests read as if the calls
 * were synchronous. The lifetime test builds its own provider instead, because it has to destroy
 * it while a call is open.
 */
#include "host_session_provider.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "scripted_session_provider_for_testing.h"

namespace lanternby {
namespace {

class HostProviderTest : public ::testing::Test {
 protected:
  // Outside the host invokeCommand fails each call itself, and the scripted answers would not be
  // reached.
  HostProviderTest() { fake.host.setInHost(true); }

  // T cannot be deduced from a generic lambda, so each use names it.
  template <class T, class Call>
  Result<T> run(Call call) {
    std::optional<Result<T>> outcome;
    // The completion writes to a local by reference, so it has to run before this function
    // returns; draining the loop below sees to that.
    call([&](Result<T> value) { outcome = std::move(value); });
    fake.loop.runTasks();
    EXPECT_TRUE(outcome);
    // If nothing completed, the test goes on with an error result instead of reading an empty
    // optional.
    return outcome.value_or(makeError("did-not-complete"));
  }

  // The order of these two matters: the provider keeps a reference to the platform, so fake is
  // built first and destroyed last.
  FakePlatform fake;
  HostSessionProvider provider{fake.platform()};
};

TEST_F(HostProviderTest, SessionForwardsForceAndReadsTheRecord) {
  fake.host.answer("auth_session", writeJson(testing::sessionJson("host-token", fake.loop.nowMs() + 3'600'000,
                                                                  testing::accountJson())));
  auto session = run<AuthSession>([&](auto done) { provider.session(true, done); });
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(session->accessToken, "host-token");
  auto invocations = fake.host.invocationsOf("auth_session");
  ASSERT_EQ(invocations.size(), 1u);
  EXPECT_EQ(*parseJson(invocations[0].argsJson), (Json{{"force", true}}));
}

TEST_F(HostProviderTest, HostErrorsPassUnchangedAndBadRecordsAreRefused) {
  fake.host.answerOnce("auth_session", makeError("authentication server is unavailable"));
  EXPECT_EQ(run<AuthSession>([&](auto done) { provider.session(false, done); }).error().code,
            "authentication server is unavailable");
  // The record has a token but no expiry or account, so it is refused as a whole.
  fake.host.answerOnce("auth_session", std::string(R"({"accessToken":"t"})"));
  EXPECT_EQ(run<AuthSession>([&](auto done) { provider.session(false, done); }).error().code,
            "authentication-session-malformed");
}

TEST_F(HostProviderTest, ForgetAndSignUseTheirCommands) {
  // The text null parses to a JSON null, which is enough for forget because it asks only whether
  // the command succeeded.
  fake.host.answer("auth_forget_session", std::string("null"));
  EXPECT_TRUE(run<void>([&](auto done) { provider.forget(done); }).ok());
  EXPECT_EQ(fake.host.invocationsOf("auth_forget_session").size(), 1u);

  fake.host.answerOnce("auth_sign_moderation_challenge", std::string(R"({"publicKey":"pk","signature":"sig"})"));
  auto signature =
      run<ModerationSignature>([&](auto done) { provider.signModerationChallenge("lanternby-moderation-v1:x", done); });
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(signature->publicKey, "pk");
  EXPECT_EQ(signature->signature, "sig");
  EXPECT_EQ(*parseJson(fake.host.invocationsOf("auth_sign_moderation_challenge")[0].argsJson),
            (Json{{"message", "lanternby-moderation-v1:x"}}));

  // The message "x" lacks the moderation prefix and is still sent: the provider does not check it,
  // and the host's refusal comes back word for word.
  fake.host.answerOnce("auth_sign_moderation_challenge", makeError("invalid moderation challenge"));
  EXPECT_EQ(run<ModerationSignature>([&](auto done) { provider.signModerationChallenge("x", done); }).error().code,
            "invalid moderation challenge");
  fake.host.answerOnce("auth_sign_moderation_challenge", std::string(R"({"publicKey":"pk"})"));
  EXPECT_EQ(run<ModerationSignature>([&](auto done) { provider.signModerationChallenge("x", done); }).error().code,
            "moderation-signature-malformed");
}

TEST(HostProviderLifetime, NoCompletionAfterTheProviderIsGone) {
  FakePlatform fake;
  fake.host.setInHost(true);
  bool called = false;
  {
    HostSessionProvider provider(fake.platform());
    // The block closes before the loop is run, so the provider goes away with its call still open.
    provider.session(false, [&](Result<AuthSession>) { called = true; });
  }
  fake.host.answer("auth_session", makeError("late"));
  // Rejecting the pending calls by id exercises the liveness check in the completion; without that
  // check, called could become true.
  for (auto id : fake.host.pending()) fake.host.reject(id, "late");
  fake.loop.runTasks();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lanternby
