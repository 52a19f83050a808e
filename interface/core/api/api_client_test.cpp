/*
 * Drives ApiClient against a scripted session provider and a fake HTTP layer that share one task
 * loop. A test first scripts the replies, then starts a call through run() or get(), which drains
 * the loop and returns the outcome. Assertions then compare that outcome with the requests the
 * fake recorded and with the provider's record of forced renewals, signed messages and forgotten
 * sessions. The last two tests hold a reply back, to show what happens when a call is aborted or
 * its client is destroyed midway.
 */
#include "api_client.h"

#include <gtest/gtest.h>

#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

HttpResponse reply(int status, std::string body) { return HttpResponse{status, std::move(body), ""}; }

using testing::ScriptedSessionProvider;
using Headers = std::vector<std::pair<std::string, std::string>>;
// Differs from the built-in origin set in the fixture, so a matching URL also shows that the
// client did not use the built-in one.
constexpr char kBase[] = "http://127.0.0.1:8787";

std::string url(std::string_view path) { return kBase + std::string(path); }

// Wires one client to one manager and keeps a view of the provider behind it, so tests can script
// sessions and read what was asked of them.
class RequestTest : public ::testing::Test {
 protected:
  RequestTest() {
    // Both loop arguments are the fake's own loop, so a single runTasks() advances session and
    // HTTP work together.
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    // The raw pointer is taken before ownership moves into the manager; it stays usable as long as
    // the manager lives.
    provider = scripted.get();
    ServiceSettings settings;
    settings.builtInApiOrigin = "https://built-in.test";
    manager = std::make_unique<AuthSessionManager>(fake.platform(), settings, std::move(scripted));
    api = std::make_unique<ApiClient>(fake.platform(), *manager);
  }

  // Starts a call, drains the loop and returns what the completion received. The completion writes
  // to a local by reference, so it must not run after this returns. When nothing arrives, the test
  // fails but still gets a "did-not-complete" error, so reading the result does not crash.
  template <class Call>
  Result<Json> run(Call call) {
    std::optional<Result<Json>> outcome;
    call([&](Result<Json> body) { outcome = std::move(body); });
    fake.loop.runTasks();
    EXPECT_TRUE(outcome) << "the request did not complete";
    return outcome.value_or(makeError("did-not-complete"));
  }
  Result<Json> get(std::string path, RequestOptions options = {}) {
    return run([&](auto done) { api->request(path, options, done); });
  }
  // Compares names exactly, so callers pass the lower-case spelling that send() writes. "(none)"
  // marks an absent header.
  std::string headerOf(const HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
      if (key == name) return value;
    return "(none)";
  }

  // Order matters on destruction: members go in reverse, so the client is destroyed before the
  // manager it borrows, and the manager before the fake platform.
  FakePlatform fake;
  ScriptedSessionProvider* provider = nullptr;
  std::unique_ptr<AuthSessionManager> manager;
  std::unique_ptr<ApiClient> api;
};

TEST_F(RequestTest, AddsTheBearerTokenAndDefaultsTheContentType) {
  fake.http.respond("PUT", url("/v1/me/mutes/p1"), reply(200, "{}"));
  fake.http.respond("GET", url("/v1/me/blocks"), reply(200, R"({"blocks":[]})"));
  RequestOptions withBody;
  withBody.method = "PUT";
  withBody.body = R"({"reactions":true})";
  // The stale token must vanish although its header name is capitalised, while x-trace must
  // survive. The expected list is ordered: kept caller headers, then the bearer token, then the
  // content type.
  withBody.headers = {{"Authorization", "Bearer stale"}, {"x-trace", "1"}};
  ASSERT_TRUE(get("/v1/me/mutes/p1", withBody).ok());
  ASSERT_TRUE(get("/v1/me/blocks").ok());

  const HttpRequest& put = fake.http.requests()[0];
  EXPECT_EQ(put.headers,
            (Headers{{"x-trace", "1"}, {"authorization", "Bearer token-1"}, {"content-type", "application/json"}}));
  EXPECT_EQ(put.body, R"({"reactions":true})");
  const HttpRequest& plain = fake.http.requests()[1];
  EXPECT_EQ(plain.headers, (Headers{{"authorization", "Bearer token-1"}})) << "no body, no content type";

  // With a content type of its own, the request keeps the caller's spelling and value, and the
  // JSON default is not added.
  RequestOptions ownType;
  ownType.method = "POST";
  ownType.body = "text";
  ownType.headers = {{"Content-Type", "text/plain"}};
  fake.http.respond("POST", url("/v1/reports"), reply(204, ""));
  ASSERT_TRUE(get("/v1/reports", ownType).ok());
  EXPECT_EQ(fake.http.requests()[2].headers,
            (Headers{{"Content-Type", "text/plain"}, {"authorization", "Bearer token-1"}}));
}

// The one-time replies are used in order: the first attempt gets 401, the retry gets 200. The
// token therefore changes from token-1 to token-2 between the two requests.
TEST_F(RequestTest, UnauthorizedThenSuccessRenewsOnceWithForce) {
  fake.http.respondOnce("GET", url("/v1/me/blocks"), reply(401, R"({"error":"unauthorized"})"));
  fake.http.respondOnce("GET", url("/v1/me/blocks"), reply(200, R"({"blocks":[{"id":"p1","name":"Ash"}]})"));
  auto body = get("/v1/me/blocks");
  ASSERT_TRUE(body.ok()) << body.error().code;
  EXPECT_EQ((*body)["blocks"][0]["name"], "Ash");
  // First session (not forced), the forced renewal although the token was still fresh, then the
  // retry's own session call, which reuses what the renewal gave.
  EXPECT_EQ(provider->forced, (std::vector<bool>{false, true, false}));
  auto sent = fake.http.requestsTo("GET", url("/v1/me/blocks"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(headerOf(sent[0], "authorization"), "Bearer token-1");
  EXPECT_EQ(headerOf(sent[1], "authorization"), "Bearer token-2");
}

TEST_F(RequestTest, UnauthorizedTwiceIsAnOrdinaryFailure) {
  fake.http.respondOnce("POST", url("/v1/reports"), reply(401, "{}"));
  fake.http.respondOnce("POST", url("/v1/reports"), reply(401, R"({"error":"token-revoked"})"));
  RequestOptions options;
  options.method = "POST";
  options.body = R"({"reason":"spam"})";
  // The code comes from the second reply; the first 401 had no error text and was consumed by the
  // retry.
  EXPECT_EQ(get("/v1/reports", options).error().code, "token-revoked");
  auto sent = fake.http.requestsTo("POST", url("/v1/reports"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, sent[0].body) << "the same request is sent again";

  // This reply is not one-time, so both attempts get 401. Exactly two requests show that the retry
  // does not repeat, and the empty body leaves only the status to build the code from.
  fake.http.respond("GET", url("/v1/me/mutes"), reply(401, ""));
  EXPECT_EQ(get("/v1/me/mutes").error().code, "request-failed-401");
  EXPECT_EQ(fake.http.count("GET", url("/v1/me/mutes")), 2u);
}

TEST_F(RequestTest, FailuresBecomeShortCodes) {
  struct Case {
    HttpResponse response;
    const char* error;
  };
  // Covers an empty body, a usable error text, an error that is not text, a body that is not JSON,
  // and a redirect, which counts as failure even though its body parses.
  const Case cases[] = {
      {reply(503, ""), "request-failed-503"},
      {reply(400, R"({"error":"invalid-profile"})"), "invalid-profile"},
      {reply(404, R"({"error":404})"), "request-failed-404"},
      {reply(500, "<html>"), "request-failed-500"},
      {reply(302, "{}"), "request-failed-302"},
  };
  for (const Case& c : cases) {
    fake.http.respondOnce("GET", url("/v1/me/blocks"), c.response);
    EXPECT_EQ(get("/v1/me/blocks").error().code, c.error) << c.response.status;
  }
  // Here no response exists at all, so there is no status to build a code from.
  fake.http.failOnce("GET", url("/v1/me/blocks"), "network-error");
  EXPECT_EQ(get("/v1/me/blocks").error().code, "network-error") << "the HTTP layer's error unchanged";
}

// A 204 has no body to parse, yet the call succeeds, so callers can look up fields without a
// separate case for empty answers.
TEST_F(RequestTest, UnreadableSuccessIsAnEmptyObject) {
  fake.http.respond("DELETE", url("/v1/me/blocks/p1"), reply(204, ""));
  auto body = run([&](auto done) { api->unblock("p1", done); });
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(*body, Json::object());
}

// The provider fails before a token exists, so its error must reach the caller and the HTTP layer
// must stay untouched.
TEST_F(RequestTest, NoSessionMeansNothingIsSent) {
  provider->queueFailure("authentication-challenge-failed");
  EXPECT_EQ(get("/v1/me/blocks").error().code, "authentication-challenge-failed");
  EXPECT_TRUE(fake.http.requests().empty());
}

TEST_F(RequestTest, FresherAccountReachesEveryListenerNormalised) {
  std::vector<std::string> names;
  // The registration is kept in a variable so that the listener stays subscribed for the whole
  // test.
  Registration listener =
      manager->onAccount([&](const Account& account) { names.push_back(account.displayName.value_or("-")); });
  fake.http.respond("PUT", url("/v1/me/profile"),
                    reply(200, R"({"account":{"id":"0b6c3c5e-0000-4000-8000-000000000001","status":"active",
                              "displayName":"Juniper","avatarUrl":"/v1/avatars/j.jpg"}})"));
  auto body = run([&](auto done) { api->profile(Json{{"displayName", "Juniper"}, {"country", "pt"}}, done); });
  ASSERT_TRUE(body.ok());
  // The service sent "/v1/avatars/j.jpg"; the absolute address shows that the body carries the
  // manager's version of the account.
  EXPECT_EQ((*body)["account"]["avatarUrl"], "http://127.0.0.1:8787/v1/avatars/j.jpg");
  EXPECT_EQ(names, (std::vector<std::string>{"Wren", "Juniper"})) << "adoption, then the fresher account";
  EXPECT_EQ(manager->account()->displayName, "Juniper");
  const HttpRequest put = fake.http.requestsTo("PUT", url("/v1/me/profile"))[0];
  EXPECT_EQ(*parseJson(*put.body), (Json{{"displayName", "Juniper"}, {"country", "pt"}}));

  // This account is present but lacks what readAccount() needs, so it is removed from the body,
  // the call still completes, and the manager keeps Juniper.
  fake.http.respond("GET", url("/v1/me/mutes"), reply(200, R"({"account":{"id":"x"},"mutes":[]})"));
  auto broken = get("/v1/me/mutes");
  EXPECT_FALSE(broken->contains("account")) << "a broken account is not handed on";
  EXPECT_EQ(manager->account()->displayName, "Juniper");
}

TEST_F(RequestTest, AccountOperationsUseTheirPaths) {
  // One handler answers everything with an empty object, so the calls can all be started before
  // the loop runs and their requests compared in call order.
  fake.http.setHandler([](const HttpRequest&) { return std::optional<Result<HttpResponse>>(reply(200, "{}")); });
  auto done = [](Result<Json>) {};
  api->blocks(done);
  // The slash and the space check that the id is encoded and does not become an extra path
  // segment.
  api->block("a/b c", done);
  api->unblock("p1", done);
  api->mutes(done);
  api->mute("p1", Json{{"reactions", true}}, done);
  api->unmute("p1", done);
  api->report(Json{{"reason", "spam"}}, done);
  api->avatar("data:image/jpeg;base64,AAAA", done);
  fake.loop.runTasks();
  std::vector<std::string> seen;
  for (const HttpRequest& request : fake.http.requests()) seen.push_back(request.method + " " + request.url);
  std::vector<std::string> expected = {
      "GET " + url("/v1/me/blocks"), "PUT " + url("/v1/me/blocks/a%2Fb%20c"), "DELETE " + url("/v1/me/blocks/p1"),
      "GET " + url("/v1/me/mutes"),  "PUT " + url("/v1/me/mutes/p1"),         "DELETE " + url("/v1/me/mutes/p1"),
      "POST " + url("/v1/reports"),  "POST " + url("/v1/me/avatar"),
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(*parseJson(*fake.http.requests().back().body), (Json{{"dataUrl", "data:image/jpeg;base64,AAAA"}}));

  // A path to an existing picture lacks the "data:image/" prefix. The request count must stay at
  // eight, which shows the refusal happens before anything is sent.
  auto refused = run([&](auto finish) { api->avatar("/avatars/built-in-3.jpg", finish); });
  EXPECT_EQ(refused.error().code, "invalid-avatar");
  EXPECT_EQ(fake.http.requests().size(), expected.size()) << "only a fresh image is sent";
}

// Follows one action through all three steps: it is posted whole to the challenge path, the
// returned message is signed unchanged, and the last request holds only the challenge id, public
// key and signature.
TEST_F(RequestTest, OwnerActionSignsTheChallengeThenActs) {
  fake.http.respond("POST", url("/v1/moderation/challenge"),
                    reply(200, R"({"challengeId":"ch-1","message":"lanternby-moderation-v1:remove:p1"})"));
  fake.http.respond("POST", url("/v1/moderation/action"), reply(200, R"({"ok":true})"));
  Json action{{"action", "remove"}, {"targetId", "p1"}};
  auto body = run([&](auto done) { api->moderate(action, done); });
  ASSERT_TRUE(body.ok()) << body.error().code;
  EXPECT_EQ(provider->signedMessages, (std::vector<std::string>{"lanternby-moderation-v1:remove:p1"}));
  EXPECT_EQ(*parseJson(*fake.http.requestsTo("POST", url("/v1/moderation/challenge"))[0].body), action);
  EXPECT_EQ(*parseJson(*fake.http.requestsTo("POST", url("/v1/moderation/action"))[0].body),
            (Json{{"challengeId", "ch-1"},
                  {"publicKey", "public-key"},
                  {"signature", "signature-of-lanternby-moderation-v1:remove:p1"}}));

  // The challenge reply set above is still in force, so only the final path needs a new reply.
  // This shows that a ban takes the same route and differs in where it ends.
  fake.http.respond("POST", url("/v1/moderation/ban"), reply(200, "{}"));
  ASSERT_TRUE(run([&](auto done) { api->banPermanently(action, done); }).ok());
  EXPECT_EQ(fake.http.count("POST", url("/v1/moderation/ban")), 1u);
}

// Stops the chain in two ways: the service refuses the challenge, then it answers with success but
// leaves out the message. Neither may reach the signing step.
TEST_F(RequestTest, FailedChallengeSendsNothingElse) {
  fake.http.respond("POST", url("/v1/moderation/challenge"), reply(429, R"({"error":"owner-rate-limited"})"));
  EXPECT_EQ(run([&](auto done) { api->banPermanently(Json::object(), done); }).error().code, "owner-rate-limited");
  fake.http.respond("POST", url("/v1/moderation/challenge"), reply(200, R"({"challengeId":"ch-1"})"));
  EXPECT_EQ(run([&](auto done) { api->moderate(Json::object(), done); }).error().code,
            "moderation-challenge-malformed");
  EXPECT_TRUE(provider->signedMessages.empty());
  // The two counts are added, so a zero sum rules out a request to either action path.
  EXPECT_EQ(fake.http.count("POST", url("/v1/moderation/ban")) + fake.http.count("POST", url("/v1/moderation/action")),
            0u);
}

TEST_F(RequestTest, DeletingTheAccountForgetsTheSessionOnlyOnSuccess) {
  // The failed attempt comes first, because the session must survive it for the second attempt to
  // be made while still signed in.
  fake.http.respondOnce("DELETE", url("/v1/me"), reply(500, ""));
  EXPECT_FALSE(run([&](auto done) { api->deleteAccount(done); }).ok());
  EXPECT_EQ(provider->forgets, 0);
  EXPECT_TRUE(manager->account());
  fake.http.respondOnce("DELETE", url("/v1/me"), reply(200, "{}"));
  EXPECT_TRUE(run([&](auto done) { api->deleteAccount(done); }).ok());
  EXPECT_EQ(provider->forgets, 1);
  EXPECT_FALSE(manager->account());
}

TEST_F(RequestTest, AbortSignalReachesTheHttpLayer) {
  // The held request gets no reply, so the call stays open until the signal ends it.
  fake.http.hold("POST", url("/v1/product-actions"));
  AbortController controller;
  RequestOptions options;
  options.method = "POST";
  options.body = R"({"event":"screen opened"})";
  options.signal = controller.signal();
  std::optional<Result<Json>> outcome;
  api->request("/v1/product-actions", options, [&](Result<Json> body) { outcome = std::move(body); });
  fake.loop.runTasks();
  // Confirms that the call is still pending, so the outcome checked later can only come from the
  // abort.
  EXPECT_FALSE(outcome);
  controller.abort();
  fake.loop.runTasks();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().code, kAbortedError);
}

TEST_F(RequestTest, AnAnswerThatArrivesAfterTheClientIsGoneIsDropped) {
  fake.http.hold("GET", url("/v1/me/blocks"));
  bool completed = false;
  api->blocks([&](Result<Json>) { completed = true; });
  fake.loop.runTasks();
  // The request must already be out before the client is destroyed; otherwise the test would
  // exercise the wait for a session instead of the wait for a response.
  ASSERT_EQ(fake.http.requests().size(), 1u);
  api.reset();
  // A true result shows that the fake still had the request pending and delivered the reply. The
  // completion stays silent because the response callback finds the client gone.
  EXPECT_TRUE(fake.http.complete(fake.http.pendingFor("GET", url("/v1/me/blocks")), reply(200, "{}")));
  fake.loop.runTasks();
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace lanternby
