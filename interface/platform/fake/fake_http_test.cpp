/*
 * These tests run FakeHttp on a FakeLoop, so time and task order are under the test's control.
 * Each one scripts answers, fetches with an Outcome as the callback target, then runs or advances
 * the loop and checks what arrived and how often. They cover script priority, the handler,
 * requests left pending, and aborts before, during and after delivery.
 */
#include "fake_http.h"

#include <gtest/gtest.h>

#include "fake_loop.h"

namespace lanternby {
namespace {

// Records how often a callback ran and its latest result. The callback captures this, so an
// Outcome must stay in place and outlive the requests that use it.
struct Outcome {
  int calls = 0;
  std::optional<Result<HttpResponse>> last;
  std::function<void(Result<HttpResponse>)> callback() {
    return [this](Result<HttpResponse> result) {
      ++calls;
      last = std::move(result);
    };
  }
  // Gives -1 both before any result and after a failure, so a status check also proves success.
  int status() const { return last && last->ok() ? last->value().status : -1; }
  std::string error() const { return last && !last->ok() ? last->error().code : ""; }
};

// Sets no method, so the tests that script "GET" rely on that being the request's default.
HttpRequest get(std::string url, std::shared_ptr<AbortSignal> signal = nullptr) {
  HttpRequest request;
  request.url = std::move(url);
  request.signal = std::move(signal);
  return request;
}

TEST(FakeHttp, ScriptedAnswersArriveAsATaskAndInScriptOrder) {
  FakeLoop loop;
  FakeHttp http(loop);
  http.respond("GET", "/places.json", {200, "[]", "application/json"});
  http.respondOnce("GET", "/places.json", {503, "", ""});
  http.failOnce("GET", "/places.json", kNetworkError);

  // The two one-offs go out first, in queue order, although the standing 200 was registered before
  // them.
  Outcome first, second, third;
  http.fetch(get("/places.json"), first.callback());
  http.fetch(get("/places.json"), second.callback());
  http.fetch(get("/places.json"), third.callback());
  EXPECT_EQ(first.calls, 0);  // never synchronously
  loop.runTasks();
  EXPECT_EQ(first.status(), 503);
  EXPECT_EQ(second.error(), kNetworkError);
  EXPECT_EQ(third.status(), 200);
  EXPECT_EQ(http.count("GET", "/places.json"), 3u);
}

TEST(FakeHttp, HandlerAnswersFirstAndSeesTheWholeRequest) {
  FakeLoop loop;
  FakeHttp http(loop);
  http.respond("POST", "/v1/auth/session", {500, "", ""});
  http.setHandler([](const HttpRequest& request) -> std::optional<Result<HttpResponse>> {
    if (request.body == R"({"a":1})") return Result<HttpResponse>(HttpResponse{201, "ok", ""});
    return std::nullopt;
  });
  HttpRequest request;
  request.method = "POST";
  request.url = "/v1/auth/session";
  request.body = R"({"a":1})";
  request.headers = {{"content-type", "application/json"}};
  Outcome matched, fallback;
  http.fetch(request, matched.callback());
  // The handler declines this body, so the standing 500 answers.
  request.body = "other";
  http.fetch(request, fallback.callback());
  loop.runTasks();
  EXPECT_EQ(matched.status(), 201);
  EXPECT_EQ(fallback.status(), 500);
  EXPECT_EQ(http.requests().front().headers.front().second, "application/json");
}

TEST(FakeHttp, UnansweredRequestsWaitForTheTest) {
  FakeLoop loop;
  FakeHttp http(loop);
  http.hold("GET", "/v1/me");
  Outcome held, unknown;
  http.fetch(get("/v1/me"), held.callback());
  http.fetch(get("/nothing"), unknown.callback());
  // Advancing far shows that no timer is attached to either the held or the unscripted request.
  loop.advance(10000);
  EXPECT_EQ(held.calls + unknown.calls, 0);
  ASSERT_EQ(http.pending().size(), 2u);
  FakeHttp::RequestId id = http.pendingFor("GET", "/v1/me");
  EXPECT_TRUE(http.complete(id, HttpResponse{200, "{}", ""}));
  // No loop run is needed here, because complete() calls done directly.
  EXPECT_EQ(held.status(), 200);
  EXPECT_FALSE(http.complete(id, HttpResponse{200, "{}", ""}));  // completes once
  EXPECT_EQ(held.calls, 1);
}

TEST(FakeHttp, AbortCompletesOnceWithAborted) {
  FakeLoop loop;
  FakeHttp http(loop);
  http.respond("GET", "/slow", {200, "late", ""});
  http.setLatency(1000);

  AbortController pendingAbort, inFlightAbort, alreadyAborted;
  alreadyAborted.abort();
  Outcome pending, inFlight, early;
  // Three stages of abort: nothing scripted, an answer waiting out its latency, and a signal
  // aborted before the fetch.
  http.fetch(get("/held", pendingAbort.signal()), pending.callback());
  http.fetch(get("/slow", inFlightAbort.signal()), inFlight.callback());
  http.fetch(get("/slow", alreadyAborted.signal()), early.callback());

  pendingAbort.abort();
  inFlightAbort.abort();
  EXPECT_EQ(pending.calls, 0);  // the rejection arrives as a task, not inside abort()
  // Goes well past the 1000 ms latency, so a scripted answer that had not been cancelled would
  // show up as an extra call.
  loop.advance(5000);
  EXPECT_EQ(pending.error(), kAbortedError);
  EXPECT_EQ(inFlight.error(), kAbortedError);
  EXPECT_EQ(early.error(), kAbortedError);
  EXPECT_EQ(pending.calls + inFlight.calls + early.calls, 3);
  EXPECT_TRUE(http.pending().empty());
}

TEST(FakeHttp, AbortAfterCompletionChangesNothing) {
  FakeLoop loop;
  FakeHttp http(loop);
  http.respond("GET", "/fast", {204, "", ""});
  AbortController controller;
  Outcome outcome;
  http.fetch(get("/fast", controller.signal()), outcome.callback());
  loop.runTasks();
  controller.abort();
  // Gives a delivery wrongly queued by the late abort the chance to run before the count is
  // checked.
  loop.runTasks();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.status(), 204);
}

}  // namespace
}  // namespace lanternby
