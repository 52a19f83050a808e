/*
 * Runs the scripted host bridge on a fake loop and checks what invoke() records and when the reply
 * arrives. Replies are collected in Answer objects and read after runTasks(), since nothing
 * scripted arrives before it. The event test subscribes through listen commands, so the event ids
 * it uses are the ones the bridge handed out.
 */
#include "fake_host_bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_loop.h"
#include "common/host_wire.h"

namespace lanternby {
namespace {

// The result stays empty until the command is answered, which tells a held command from a failed
// one. callback() captures `this`, so an Answer must stay in place while its command can still be
// answered.
struct Answer {
  std::optional<Result<std::string>> result;
  std::function<void(Result<std::string>)> callback() {
    return [this](Result<std::string> r) { result = std::move(r); };
  }
};

TEST(FakeHostBridge, OutsideTheHostEveryCommandFails) {
  FakeLoop loop;
  FakeHostBridge host(loop);
  EXPECT_FALSE(host.isInHost());
  EXPECT_FALSE(host.hasBridgeObject());
  // The bridge is still absent here, so this standing answer must lose to kNoBridgeError.
  host.answer("app_version", std::string(R"("0.1.10")"));
  Answer answer;
  host.invoke("app_version", "{}", answer.callback());
  loop.runTasks();
  ASSERT_TRUE(answer.result);
  EXPECT_EQ(answer.result->error().code, kNoBridgeError);
  EXPECT_TRUE(host.invocations().empty());
  EXPECT_EQ(host.registerCallback([](std::string_view) {}), 0u);
}

TEST(FakeHostBridge, AnswersInScriptOrderAndRecordsCommands) {
  FakeLoop loop;
  FakeHostBridge host(loop);
  host.setInHost(true);
  host.answer("auth_session", std::string(R"({"token":"standing"})"));
  // Queued after the standing answer yet used before it: the first invoke gets this error, the
  // second falls back to the standing token.
  host.answerOnce("auth_session", makeError("authentication server is unavailable"));
  host.setHandler("auth_sign_moderation_challenge", [](std::string_view args) -> std::optional<Result<std::string>> {
    if (args.find("lanternby-moderation-v1:") == std::string_view::npos)
      return Result<std::string>(makeError("invalid moderation challenge"));
    return std::nullopt;  // left pending
  });

  Answer first, second, refused, held;
  host.invoke("auth_session", "{}", first.callback());
  host.invoke("auth_session", R"({"force":true})", second.callback());
  host.invoke("auth_sign_moderation_challenge", R"({"message":"x"})", refused.callback());
  host.invoke("auth_sign_moderation_challenge", R"({"message":"lanternby-moderation-v1:abc"})", held.callback());
  EXPECT_FALSE(first.result);
  loop.runTasks();
  EXPECT_EQ(first.result->error().code, "authentication server is unavailable");
  EXPECT_EQ(second.result->value(), R"({"token":"standing"})");
  EXPECT_EQ(refused.result->error().code, "invalid moderation challenge");
  EXPECT_FALSE(held.result);

  // The handler returned nullopt and nothing else is scripted for this command, so one id is left
  // to answer by hand.
  ASSERT_EQ(host.pending().size(), 1u);
  EXPECT_TRUE(host.resolve(host.pending().front(), R"({"signature":"s"})"));
  EXPECT_EQ(held.result->value(), R"({"signature":"s"})");
  EXPECT_EQ(host.invocationsOf("auth_session").at(1).argsJson, R"({"force":true})");
}

TEST(FakeHostBridge, EventSubscriptionsReceiveEmittedEvents) {
  FakeLoop loop;
  FakeHostBridge host(loop);
  host.setInHost(true);
  std::vector<std::string> received;
  CallbackId any =
      host.registerCallback([&](std::string_view payload) { received.push_back("any " + std::string(payload)); });
  CallbackId pillOnly =
      host.registerCallback([&](std::string_view payload) { received.push_back("pill " + std::string(payload)); });

  Answer anyId, pillId;
  host.invoke(host_wire::kListenCommand, R"({"event":"quor-quit","target":null,"handler":)" + std::to_string(any) + "}",
              anyId.callback());
  host.invoke(host_wire::kListenCommand,
              R"({"event":"quor-quit","target":"pill","handler":)" + std::to_string(pillOnly) + "}", pillId.callback());
  loop.runTasks();
  ASSERT_TRUE(anyId.result && anyId.result->ok());

  // Label "main" passes the null target and skips "pill", giving 1; without a label both match,
  // giving 2. Together they make the three messages checked below.
  EXPECT_EQ(host.emit("quor-quit", R"({"n":1})", "main"), 1);
  EXPECT_EQ(host.emit("quor-quit"), 2);
  EXPECT_EQ(host.emit("lanternby-open-settings"), 0);
  ASSERT_EQ(received.size(), 3u);
  // Drops the four-character prefix "any " to leave the JSON message.
  auto message = nlohmann::json::parse(received[0].substr(4));
  EXPECT_EQ(message["event"], "quor-quit");
  EXPECT_EQ(std::to_string(message["id"].get<int>()), anyId.result->value());
  EXPECT_EQ(message["payload"]["n"], 1);

  Answer unlistened;
  // The listen reply is the event id as JSON text, so it can be spliced in unquoted.
  host.invoke(host_wire::kUnlistenCommand, R"({"event":"quor-quit","eventId":)" + anyId.result->value() + "}",
              unlistened.callback());
  loop.runTasks();
  EXPECT_EQ(host.emit("quor-quit"), 1);
  EXPECT_EQ(received.back().substr(0, 4), "pill");
}

TEST(FakeHostBridge, CallbacksMayUnregisterThemselvesWhileRunning) {
  FakeLoop loop;
  FakeHostBridge host(loop);
  host.setInHost(true);
  int calls = 0;
  CallbackId id = 0;
  // id is captured by reference because its value is known only once registerCallback() returns.
  id = host.registerCallback([&](std::string_view) {
    ++calls;
    host.unregisterCallback(id);
  });
  EXPECT_TRUE(host.fire(id, R"({"index":0,"message":1})"));
  EXPECT_FALSE(host.fire(id, R"({"index":1,"end":true})"));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(host.callbackCount(), 0u);
}

}  // namespace
}  // namespace lanternby
