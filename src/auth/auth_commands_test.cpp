/*
 * Tests the commands from JSON arguments to JSON result, with a scripted HTTP client, an in-memory
 * credential store and a manual clock behind a real coordinator. The fixture's helpers turn the
 * asynchronous commands into blocking calls by waiting on a promise. Token numbers and request
 * counts show whether a session was reused or a new authentication took place. The last test
 * builds its own objects, because it destroys the commands while a request is still running.
 */
#include "auth_commands.h"

#include <future>

#include <gtest/gtest.h>
#include <sodium.h>

#include "auth_coordinator.h"
#include "base64url.h"
#include "fake/fake_auth_service.h"
#include "fake/manual_clock.h"
#include "fake/memory_credential_store.h"

namespace lanternby::auth {
namespace {

using namespace std::chrono_literals;

// m_commands is declared last and so destroyed first: its workers are joined while the fake
// service attached to the HTTP client still exists.
class AuthCommandsTest : public testing::Test {
 protected:
  AuthCommandsTest() {
    auto http = std::make_unique<ScriptedHttpClient>();
    auto store = std::make_unique<MemoryCredentialStore>();
    // Ownership moves into the coordinator below; these plain pointers stay usable only while
    // m_commands lives.
    m_http = http.get();
    m_store = store.get();
    m_service.attach(*m_http);
    m_commands = std::make_unique<AuthCommands>(std::make_unique<AuthCoordinator>(
        std::move(http), std::move(store), std::make_unique<ManualClock>(), "http://service.test"));
  }

  CommandResult session(const nlohmann::json& args) {
    std::promise<CommandResult> result;
    // Capturing the local promise by reference works because the function does not return before
    // the value has arrived.
    m_commands->session(args, [&](CommandResult value) { result.set_value(std::move(value)); });
    return result.get_future().get();
  }

  CommandResult forget() {
    std::promise<CommandResult> result;
    m_commands->forgetSession([&](CommandResult value) { result.set_value(std::move(value)); });
    return result.get_future().get();
  }

  // Errors become text as well, so one EXPECT_EQ covers both outcomes and a failure shows the
  // actual message.
  static std::string tokenOf(const CommandResult& result) {
    if (!result) return "error: " + result.error().code;
    return result.value()["accessToken"].get<std::string>();
  }

  FakeAuthService m_service;
  ScriptedHttpClient* m_http = nullptr;
  MemoryCredentialStore* m_store = nullptr;
  std::unique_ptr<AuthCommands> m_commands;
};

TEST_F(AuthCommandsTest, SessionAnswersWithTheRecordInItsOwnOrder) {
  CommandResult result = session(nlohmann::json::object());
  ASSERT_TRUE(result.ok()) << result.error().code;
  auto& record = result.value();
  // The id is taken from the answer itself, so the comparison below checks the other values, the
  // order of the members and the explicit nulls.
  std::string accountId = record["account"]["id"];
  EXPECT_EQ(record.dump(),
            R"({"accessToken":"token-1","expiresAt":"2027-01-15T10:00:00Z","account":{"id":")" + accountId +
                R"(","status":"active","displayName":"Ada","avatarUrl":null,"city":null,"country":null,)"
                R"("banUntil":null,"banReference":null,"conversationRequestPolicy":null,"permissions":null}})");
}

// The first call authenticates and gets token-1, and the next three reuse it. Forcing brings
// token-2. The text "yes" is rejected before the coordinator is asked, which leaves two challenge
// requests in all.
TEST_F(AuthCommandsTest, ForceIsOptionalAndMustBeABoolean) {
  EXPECT_EQ(tokenOf(session(nullptr)), "token-1");
  EXPECT_EQ(tokenOf(session(nlohmann::json::object())), "token-1");
  EXPECT_EQ(tokenOf(session({{"force", nullptr}})), "token-1");
  EXPECT_EQ(tokenOf(session({{"force", false}})), "token-1");
  EXPECT_EQ(tokenOf(session({{"force", true}})), "token-2");
  EXPECT_EQ(tokenOf(session({{"force", "yes"}})), "error: invalid arguments for auth_session: force must be a boolean");
  EXPECT_EQ(m_service.challengeRequests(), 2);
}

TEST_F(AuthCommandsTest, ForgetAnswersNullAndTheNextSessionAuthenticates) {
  EXPECT_EQ(tokenOf(session(nullptr)), "token-1");
  CommandResult forgotten = forget();
  ASSERT_TRUE(forgotten.ok());
  // The command succeeds with a JSON null, which differs from an error result.
  EXPECT_TRUE(forgotten.value().is_null());
  EXPECT_EQ(tokenOf(session(nullptr)), "token-2");
}

TEST_F(AuthCommandsTest, TwoWindowsAskingAtOnceGetTheSameSession) {
  // Holding the challenge keeps the first call in flight. The second is posted only after that
  // request has arrived, and the release waits until the coordinator counts a waiting caller.
  // Without these steps the second call could come after the first had finished and pass by
  // reusing a stored session, without testing the sharing.
  m_service.holdChallenges();
  std::promise<CommandResult> room, pill;
  m_commands->session(nullptr, [&](CommandResult value) { room.set_value(std::move(value)); });
  m_service.waitForChallengeRequests(1);
  m_commands->session(nullptr, [&](CommandResult value) { pill.set_value(std::move(value)); });
  while (m_commands->coordinator().waitingCallersForTesting() < 1) std::this_thread::sleep_for(1ms);
  m_service.releaseChallenges();
  EXPECT_EQ(tokenOf(room.get_future().get()), "token-1");
  EXPECT_EQ(tokenOf(pill.get_future().get()), "token-1");
  // One challenge and one session request prove that the second caller joined the first instead of
  // authenticating by itself.
  EXPECT_EQ(m_service.challengeRequests(), 1);
  EXPECT_EQ(m_service.sessionRequests(), 1);
}

// The limit counts bytes, not characters: the prefix takes 24, so 2024 more reach the permitted
// 2048 and 2025 are too many. The prefix alone is accepted; a missing colon, a capital letter or a
// leading space is not.
TEST_F(AuthCommandsTest, ModerationTextsAreSignedOnlyWithinTheirBounds) {
  const std::string prefix = "lanternby-moderation-v1:";
  std::string twoByteText = prefix;
  while (twoByteText.size() < 2048) twoByteText += "é";  // 2 bytes each: 24 + 2 * 1012 = 2048
  struct Case {
    std::string message;
    bool signs;
  } cases[] = {
      {prefix, true},
      {prefix + "room:a-1:ban:1700000000", true},
      {prefix + std::string(2048 - 24, 'x'), true},
      {twoByteText, true},
      {prefix + std::string(2049 - 24, 'x'), false},
      {twoByteText + "é", false},  // 1013 characters after the prefix, but 2050 bytes
      {"lanternby-moderation-v1", false},
      {"", false},
      {"lanternby-auth-v1:c1:xyz", false},
      {"Lanternby-moderation-v1:x", false},
      {" lanternby-moderation-v1:x", false},
  };
  for (const Case& c : cases) {
    CommandResult result = m_commands->signModerationChallenge({{"message", c.message}});
    if (!c.signs) {
      ASSERT_FALSE(result.ok()) << c.message.size() << " bytes";
      EXPECT_EQ(result.error().code, "invalid moderation challenge");
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().code;
    auto& answer = result.value();
    // The order matters here as well: begin() is the first member inserted.
    EXPECT_EQ(answer.begin().key(), "publicKey");
    auto publicKey = decodeBase64Url(answer["publicKey"].get<std::string>());
    auto signature = decodeBase64Url(answer["signature"].get<std::string>());
    ASSERT_TRUE(publicKey && signature);
    ASSERT_EQ(publicKey->size(), 32u);
    ASSERT_EQ(signature->size(), 64u);
    // Verifying with the returned key proves that the signature covers exactly the message passed
    // in, with nothing added or trimmed. The size checks above come first because libsodium reads
    // 64 and 32 bytes through these pointers.
    EXPECT_EQ(0,
              crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(c.message.data()),
                                          c.message.size(), publicKey->data()))
        << c.message.size() << " bytes";
  }
}

TEST_F(AuthCommandsTest, ModerationSignsWithTheKeyThatAuthenticates) {
  EXPECT_EQ(tokenOf(session(nullptr)), "token-1");
  // The last request of an authentication is the session request, whose body carries the public
  // key.
  auto sessionBody = nlohmann::json::parse(m_http->requests().back().body);
  CommandResult signed_ = m_commands->signModerationChallenge({{"message", "lanternby-moderation-v1:x"}});
  ASSERT_TRUE(signed_.ok());
  EXPECT_EQ(signed_.value()["publicKey"], sessionBody["publicKey"]);
}

TEST_F(AuthCommandsTest, ModerationReportsBadArgumentsAndStoreFailures) {
  const char* badArguments = "invalid arguments for auth_sign_moderation_challenge: message must be a text";
  // Covers arguments that are no object, a missing member, a number and an explicit null. Unlike
  // `force`, the message has no default, so null is an error.
  for (const nlohmann::json& args : {nlohmann::json(nullptr), nlohmann::json::object(), nlohmann::json{{"message", 24}},
                                     nlohmann::json{{"message", nullptr}}}) {
    CommandResult result = m_commands->signModerationChallenge(args);
    ASSERT_FALSE(result.ok()) << args.dump();
    EXPECT_EQ(result.error().code, badArguments);
  }
  // Bad arguments must be refused before the credential store is touched.
  EXPECT_EQ(m_store->reads(), 0);

  // The arguments are valid this time, so the call gets as far as the store and its reason appears
  // in the error text.
  m_store->failOpen("no session bus");
  CommandResult result = m_commands->signModerationChallenge({{"message", "lanternby-moderation-v1:x"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "credential store unavailable: no session bus");
}

TEST(AuthCommandsShutdown, DestroyingTheCommandsEndsARequestInFlight) {
  auto http = std::make_unique<ScriptedHttpClient>();
  // The raw pointer lets the handler and the test watch the client after its ownership has moved
  // to the coordinator.
  ScriptedHttpClient* client = http.get();
  // A request that only ends when the client is told to abort, as a stalled connection would.
  client->setHandler([client](const RecordedRequest&) -> HttpResult {
    while (!client->aborted()) std::this_thread::sleep_for(1ms);
    return HttpTransportError{"aborted"};
  });
  auto commands = std::make_unique<AuthCommands>(std::make_unique<AuthCoordinator>(
      std::move(http), std::make_unique<MemoryCredentialStore>(), std::make_unique<ManualClock>(), "http://x"));
  std::promise<CommandResult> result;
  // The loop below waits until the request has been recorded, so the destructor meets a call that
  // is really in flight.
  commands->session(nullptr, [&](CommandResult value) { result.set_value(std::move(value)); });
  while (client->requests().empty()) std::this_thread::sleep_for(1ms);

  // The destructor aborts the HTTP client, which ends the handler's loop, and then joins the
  // worker that runs the callback. If the abort came after the join, this line would hang.
  commands.reset();
  auto future = result.get_future();
  // A wait of zero only looks at the state, so a callback that finished later would fail the test.
  ASSERT_EQ(future.wait_for(0s), std::future_status::ready);  // completed before the destructor returned
  CommandResult value = future.get();
  ASSERT_FALSE(value.ok());
  // The caller sees the general message for an unreachable service, not the transport's own
  // "aborted".
  EXPECT_EQ(value.error().code, "authentication server is unavailable");
}

}  // namespace
}  // namespace lanternby::auth
