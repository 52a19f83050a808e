/*
 * Runs the conversation calls against a fake platform and checks the requests they make and the
 * results they deliver. The fixture wires a real session manager and API client to fake HTTP and a
 * fake loop, so nothing completes until the loop's tasks are run. A test first queues a reply for
 * a method and URL, then starts the call through run(), which drains the loop and returns the
 * outcome. The last two tests need no fixture: one checks the refusal sentences, the other how the
 * stored and account request policies combine.
 */
#include "conversations_api.h"

#include <gtest/gtest.h>

#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/platform/fake/fake_platform.h"
#include "request_setting.h"

namespace lanternby::social {
namespace {

// Requests are expected at this origin, not at the built-in one that the fixture puts in its
// settings.
constexpr char kBase[] = "http://127.0.0.1:8787";
// A version 4 UUID: the third group starts with 4. The "uuid of version 6" case below is this same
// id with only that digit changed.
constexpr char kWren[] = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr char kConversation[] = "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr char kMessage[] = "11111111-2222-4333-8444-555555555555";

std::string url(std::string_view path) { return kBase + std::string(path); }
HttpResponse reply(int status, std::string body) { return HttpResponse{status, std::move(body), ""}; }

// The time is taken as Json rather than a number, so a case can pass a wrong type such as "1000"
// in quotes.
Json message(std::string text = "hello", Json at = 1000) {
  return Json{{"id", kMessage}, {"mine", false}, {"text", std::move(text)}, {"at", std::move(at)}};
}
// Starts from a contact that reads without error and lays the extra keys over it, replacing or
// adding. It cannot remove a key, so cases about a missing key erase it themselves. The optional
// keys, such as "accepted", "waiting" and "request", are absent by default.
Json contact(Json extra = Json::object()) {
  Json c{{"id", kWren}, {"conversationId", kConversation}, {"name", "Wren"}, {"messages", Json::array({message()})}};
  for (auto& [key, value] : extra.items()) c[key] = value;
  return c;
}

// The members are declared in dependency order. Destruction runs backwards, so conversations goes
// before the client it borrows, the client before the manager, and the fake platform last.
class ConversationsApiTest : public ::testing::Test {
 protected:
  ConversationsApiTest() {
    auto scripted = std::make_unique<testing::ScriptedSessionProvider>(fake.loop, fake.loop);
    ServiceSettings settings;
    settings.builtInApiOrigin = "https://built-in.test";
    manager = std::make_unique<AuthSessionManager>(fake.platform(), settings, std::move(scripted));
    api = std::make_unique<ApiClient>(fake.platform(), *manager);
    conversations = std::make_unique<ConversationsApi>(
        *api, fake.random, [this](std::string_view address) { return manager->avatarAddress(address); });
  }

  // Starts a call, runs the loop and returns what the completion delivered. T must be spelled out
  // by the caller, because it cannot be deduced from a generic lambda. The completion writes to a
  // local by reference, so it has to arrive before this function returns.
  template <class T, class Call>
  Result<T> run(Call call) {
    std::optional<Result<T>> outcome;
    call([&](Result<T> answer) { outcome = std::move(answer); });
    fake.loop.runTasks();
    EXPECT_TRUE(outcome) << "the call did not complete";
    // A call that never completed becomes an ordinary error, so the test goes on to its own checks
    // instead of reading an empty optional.
    return outcome.value_or(makeError("did-not-complete"));
  }
  // The reply is queued for one request only, so a loop over cases can give each call its own
  // body.
  Result<ContactList> list(const Json& body) {
    fake.http.respondOnce("GET", url("/v1/conversations"), reply(200, body.dump()));
    return run<ContactList>([&](auto done) { conversations->list(done); });
  }
  // The policy is fixed to a valid value, so whether the list is accepted depends on the contact
  // alone.
  Result<ContactList> listOne(const Json& one) {
    return list(Json{{"contacts", Json::array({one})}, {"requestPolicy", "sharing-a-place"}});
  }

  FakePlatform fake;
  std::unique_ptr<AuthSessionManager> manager;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<ConversationsApi> conversations;
};

TEST_F(ConversationsApiTest, ListReadsContactsInOrderWithTheirPolicy) {
  // This id is in upper case and of version 1, so the list succeeds only if both forms are
  // accepted. It also sets the optional fields that the first contact leaves out.
  Json second = contact({{"id", "6F1C2A3B-4D5E-1F60-BA7B-9C0D1E2F3A4C"},
                         {"name", "Ash"},
                         {"avatarUrl", "/v1/avatars/ash.jpg"},
                         {"unread", true},
                         {"hasMore", true},
                         {"accepted", true}});
  // "nobody" differs from ContactList's default policy, so the check below passes only if the
  // reply's value was really read.
  auto answer = list(Json{{"contacts", Json::array({contact(), second})}, {"requestPolicy", "nobody"}});
  ASSERT_TRUE(answer.ok()) << answer.error().code << " " << answer.error().detail;
  ASSERT_EQ(answer->contacts.size(), 2u);
  EXPECT_EQ(answer->requestPolicy, RequestPolicy::Nobody);
  const Contact& wren = answer->contacts[0];
  EXPECT_EQ(wren.name, "Wren");
  EXPECT_FALSE(wren.unread);
  EXPECT_FALSE(wren.avatarUrl);
  ASSERT_EQ(wren.messages.size(), 1u);
  EXPECT_EQ(wren.messages[0], (ConversationMessage{kMessage, false, "hello", 1000}));
  const Contact& ash = answer->contacts[1];
  EXPECT_EQ(ash.name, "Ash");
  EXPECT_TRUE(ash.unread);
  EXPECT_TRUE(ash.hasMore);
  // The reply holds only a path. The address callback given to ConversationsApi puts the service
  // origin in front of it.
  EXPECT_EQ(ash.avatarUrl, std::optional<std::string>("http://127.0.0.1:8787/v1/avatars/ash.jpg"))
      << "service avatar paths become absolute";
  EXPECT_EQ(fake.http.requests().at(0).url, url("/v1/conversations"));
}

TEST_F(ConversationsApiTest, OneBrokenRecordRefusesTheWholeList) {
  struct Case {
    const char* what;
    Json contact;
  };
  // Each "é" takes two bytes in UTF-8, so this text is 2001 characters but 4002 bytes.
  std::string longText;
  for (int i = 0; i < 2001; ++i) longText += "é";
  std::string name81(81, 'n');
  // Each case breaks one rule and keeps the rest of the contact valid, so a refusal can be traced
  // to the rule in its label.
  const Case cases[] = {
      {"message text of 2001 characters", contact({{"messages", Json::array({message(longText)})}})},
      {"empty message text", contact({{"messages", Json::array({message("")})}})},
      {"negative message time", contact({{"messages", Json::array({message("hi", -1)})}})},
      {"message time as text", contact({{"messages", Json::array({message("hi", "1000")})}})},
      {"message id not a uuid", contact({{"messages", Json::array({Json{{"id", "m1"}, {"mine", true}, {"text", "x"}, {"at", 1}}})}})},
      {"mine missing", contact({{"messages", Json::array({Json{{"id", kMessage}, {"text", "x"}, {"at", 1}}})}})},
      {"uuid of version 6", contact({{"id", "6f1c2a3b-4d5e-6f60-8a7b-9c0d1e2f3a4b"}})},
      {"conversation id missing", [] { Json c = contact(); c.erase("conversationId"); return c; }()},
      {"name of 81 characters", contact({{"name", name81}})},
      {"messages not a list", contact({{"messages", "none"}})},
      {"accepted not a boolean", contact({{"accepted", "yes"}})},
      {"request text of 201 characters",
       contact({{"request", Json{{"messageId", kMessage}, {"text", std::string(201, 'r')}, {"at", 5}}}})},
      {"request without a message id", contact({{"request", Json{{"text", "hi"}, {"at", 5}}}})},
      {"request place not text", contact({{"request", Json{{"messageId", kMessage}, {"text", "hi"}, {"at", 5}, {"place", 3}}}})},
  };
  for (const Case& c : cases) {
    // A valid contact comes before the broken one, which shows that records already read are not
    // delivered on their own.
    auto answer = list(Json{{"contacts", Json::array({contact(), c.contact})}, {"requestPolicy", "nobody"}});
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error().code, kInvalidConversationResponse) << c.what;
  }
  // These break the reply itself rather than a contact: contacts that are not a list, an unknown
  // policy beside a valid empty list, and an empty object, which already fails at "contacts"
  // because that is checked before the policy.
  for (const Json& body : {Json{{"contacts", "x"}, {"requestPolicy", "nobody"}},
                           Json{{"contacts", Json::array()}, {"requestPolicy", "everyone"}}, Json::object()}) {
    auto answer = list(body);
    ASSERT_FALSE(answer.ok()) << body.dump();
    EXPECT_EQ(answer.error().code, kInvalidConversationResponse) << body.dump();
  }
}

TEST_F(ConversationsApiTest, AcceptedIsDerivedOnlyWhenTheServiceOmitsIt) {
  struct Case {
    const char* what;
    Json contact;
    bool accepted;
  };
  Json request{{"messageId", kMessage}, {"text", "hi there"}, {"at", 5}, {"place", "Quiet Vale"}};
  // With "accepted" absent, a contact counts as accepted when it has a message, has no request and
  // is not waiting. An explicit value wins both ways: false despite a message, true without one.
  // "waiting" given as text is tolerated and read as not waiting, while "accepted" given as text
  // refuses the list in the test above.
  const Case cases[] = {
      {"one message, no request, not waiting", contact(), true},
      {"no messages", contact({{"messages", Json::array()}}), false},
      {"messages absent",
       [] {
         Json c = contact();
         c.erase("messages");
         return c;
       }(),
       false},
      {"waiting", contact({{"waiting", true}}), false},
      {"waiting given as text reads as not waiting", contact({{"waiting", "true"}}), true},
      {"a request", contact({{"request", request}}), false},
      {"said false", contact({{"accepted", false}}), false},
      {"said true without messages", contact({{"accepted", true}, {"messages", Json::array()}}), true},
  };
  for (const Case& c : cases) {
    auto answer = listOne(c.contact);
    ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error().detail;
    // isAccepted is asked rather than a field, so given and derived answers are checked the same
    // way.
    EXPECT_EQ(isAccepted(answer->contacts.at(0)), c.accepted) << c.what;
  }
  auto withRequest = listOne(contact({{"request", request}}));
  ASSERT_TRUE(withRequest.ok());
  EXPECT_EQ(withRequest->contacts[0].request, (ContactRequest{kMessage, "hi there", 5, "Quiet Vale"}));
}

TEST_F(ConversationsApiTest, SendPostsAFreshClientMessageIdEveryAttempt) {
  // This reply stays in place and serves both sends, unlike the single-use replies queued further
  // down.
  fake.http.respond("POST", url("/v1/conversations/messages"), reply(200, Json{{"contact", contact()}}.dump()));
  auto first = run<Contact>([&](auto done) { conversations->send(kWren, "hi <b>there</b>", done); });
  auto second = run<Contact>([&](auto done) { conversations->send(kWren, "hi <b>there</b>", done); });
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->id, kWren);
  auto one = parseJson(fake.http.requests().at(0).body.value_or(""));
  auto two = parseJson(fake.http.requests().at(1).body.value_or(""));
  ASSERT_TRUE(one && two);
  EXPECT_EQ((*one)["accountId"], kWren);
  // The markup must arrive character for character: the text is not escaped as HTML on the way
  // out.
  EXPECT_EQ((*one)["text"], "hi <b>there</b>");
  EXPECT_TRUE(isUuidText((*one)["clientMessageId"].get<std::string>()));
  // The two sends have the same account and text, so the id is what tells the attempts apart.
  EXPECT_NE((*one)["clientMessageId"], (*two)["clientMessageId"]);

  // The single-use reply has to be served ahead of the standing one above, or this send would
  // succeed.
  fake.http.respondOnce("POST", url("/v1/conversations/messages"), reply(200, "{}"));
  auto missing = run<Contact>([&](auto done) { conversations->send(kWren, "hi", done); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, kInvalidConversationResponse) << "a missing contact after send";

  // For a refused request the error code is the service's own "error" text, which is the form
  // sendRefusalStatus() matches on.
  fake.http.respondOnce("POST", url("/v1/conversations/messages"),
                        reply(403, R"({"error":"conversation-request-link"})"));
  auto refused = run<Contact>([&](auto done) { conversations->send(kWren, "see https://x.test", done); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "conversation-request-link");
}

TEST_F(ConversationsApiTest, AnswerHistoryReadAndPolicyUseTheirPaths) {
  // The id holds only hex digits and hyphens, which encoding leaves alone, so the expected URL can
  // be joined directly.
  std::string base = url(std::string("/v1/conversations/") + kWren);
  fake.http.respondOnce("POST", base + "/answer", reply(200, Json{{"contact", contact({{"accepted", true}})}}.dump()));
  auto accepted =
      run<std::optional<Contact>>([&](auto done) { conversations->answer(kWren, RequestAnswer::Accept, done); });
  ASSERT_TRUE(accepted.ok());
  ASSERT_TRUE(accepted->has_value());
  // The body can be compared as text because it has a single key and is written without spaces.
  EXPECT_EQ(fake.http.requests().back().body, std::optional<std::string>(R"({"answer":"accept"})"));

  // The same empty object that makes send() fail is a success here, carrying no contact.
  fake.http.respondOnce("POST", base + "/answer", reply(200, "{}"));
  auto gone = run<std::optional<Contact>>([&](auto done) { conversations->answer(kWren, RequestAnswer::Block, done); });
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->has_value()) << "no contact: the conversation is gone";

  // Passing a message id adds the "before" query; the request further down, made without one, must
  // have no query at all.
  fake.http.respondOnce("GET", base + "/messages?before=" + kMessage,
                        reply(200, Json{{"messages", Json::array({message()})}, {"hasMore", true}}.dump()));
  auto page = run<MessagePage>([&](auto done) { conversations->history(kWren, std::string(kMessage), done); });
  ASSERT_TRUE(page.ok());
  EXPECT_TRUE(page->hasMore);
  EXPECT_EQ(page->messages.size(), 1u);

  // The empty message list is valid in itself, so the missing flag is the only reason for the
  // refusal.
  fake.http.respondOnce("GET", base + "/messages", reply(200, Json{{"messages", Json::array()}}.dump()));
  auto noFlag = run<MessagePage>([&](auto done) { conversations->history(kWren, std::nullopt, done); });
  ASSERT_FALSE(noFlag.ok());
  EXPECT_EQ(noFlag.error().code, kInvalidConversationResponse) << "hasMore must be a boolean";

  fake.http.respondOnce("POST", base + "/read", reply(200, "{}"));
  auto read = run<bool>([&](auto done) { conversations->markRead(kWren, done); });
  EXPECT_TRUE(read.ok());
  EXPECT_FALSE(fake.http.requests().back().body) << "marking read sends no body";

  fake.http.respondOnce("PUT", url("/v1/me/conversation-policy"), reply(200, R"({"policy":"nobody"})"));
  auto policy = run<RequestPolicy>([&](auto done) { conversations->setRequestPolicy(RequestPolicy::Nobody, done); });
  ASSERT_TRUE(policy.ok());
  EXPECT_EQ(*policy, RequestPolicy::Nobody);
}

TEST_F(ConversationsApiTest, PathParametersAreEncoded) {
  // The slash becomes %2F and the question mark %3F, while the dots stay. Left raw, the slash
  // would add a path segment and the question mark would start a query.
  fake.http.respondOnce("POST", url("/v1/conversations/a%2F..%3Fx/read"), reply(200, "{}"));
  auto read = run<bool>([&](auto done) { conversations->markRead("a/..?x", done); });
  EXPECT_TRUE(read.ok()) << fake.http.requests().back().url;
}

TEST_F(ConversationsApiTest, NoCompletionAfterDestruction) {
  fake.http.respond("GET", url("/v1/conversations"), reply(200, R"({"contacts":[],"requestPolicy":"nobody"})"));
  bool called = false;
  conversations->list([&](Result<ContactList>) { called = true; });
  // The order matters: the request is started, its owner destroyed, and only then does the loop
  // run. The client is still alive and can deliver the reply, so it is the liveness check in
  // call() that keeps the completion from running.
  conversations.reset();
  fake.loop.runTasks();
  EXPECT_FALSE(called);
}

TEST(SendRefusalStatus, EachServiceErrorHasItsWords) {
  EXPECT_EQ(sendRefusalStatus("conversation-not-together"), "You both need to be seated in the same place to begin.");
  EXPECT_EQ(sendRefusalStatus("conversation-request-link"), "A first message cannot contain a link.");
  EXPECT_EQ(sendRefusalStatus("conversation-rate-limited"), "Give the conversation a moment, then try again.");
  EXPECT_EQ(sendRefusalStatus("conversation-request-pending"), "Waiting for them to accept your first message.");
  // A code with no sentence of its own gets the general one.
  EXPECT_EQ(sendRefusalStatus("request-failed-500"), "This conversation is not available right now.");
}

// The steps share one storage and build on each other: the "nobody" stored midway is what the
// later checks rely on.
TEST(RequestSetting, DeviceValueAndAccountValue) {
  FakePlatform fake;
  EXPECT_EQ(rememberedRequestPolicy(fake.storage), RequestPolicy::SharingAPlace) << "nothing stored";
  fake.storage.set(kRequestSettingKey, "Nobody");
  EXPECT_EQ(rememberedRequestPolicy(fake.storage), RequestPolicy::SharingAPlace) << "only the exact text counts";
  fake.storage.set(kRequestSettingKey, "nobody");
  EXPECT_EQ(rememberedRequestPolicy(fake.storage), RequestPolicy::Nobody);
  // The device still holds "nobody", so this result can only come from the account's value.
  // Without an account value, the next check falls back to the device.
  EXPECT_EQ(shownRequestPolicy(std::string("sharing-a-place"), fake.storage), RequestPolicy::SharingAPlace)
      << "the account's value wins";
  EXPECT_EQ(shownRequestPolicy(std::nullopt, fake.storage), RequestPolicy::Nobody);
  // "nobody" was stored earlier, yet once storage is unavailable the answer is the default, the
  // same as when nothing was stored.
  fake.storage.setAvailable(false);
  EXPECT_EQ(rememberedRequestPolicy(fake.storage), RequestPolicy::SharingAPlace) << "storage errors";
}

}  // namespace
}  // namespace lanternby::social
