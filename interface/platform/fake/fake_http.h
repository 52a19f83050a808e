// FakeHttp: fetch answered from a script. Every request is recorded. A request is answered by,
// in this order: the handler (when set and it answers), the next queued one-off answer for its
// method and URL, the standing answer for its method and URL; a request nothing answers stays
// pending until the test completes it. Answers are delivered as a task on the loop (after
// latencyMs), as a browser resolves a fetch; complete() delivers at once.
//
//   FakeHttp http(loop);
//   http.respond("GET", "/places.json", {200, R"([...])"});
//   http.fail("POST", "/v1/auth/session", kNetworkError);
//   http.hold("GET", "/v1/me");                        // stays pending
//   ... loop.runTasks();  http.complete(http.pending().front(), HttpResponse{503, ""});
//
// An aborted signal completes the request with kAbortedError (also when it aborts later while
// the request is pending or its answer is on its way).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/platform/http.h"
#include "interface/platform/registration.h"
#include "interface/platform/scheduler.h"

namespace lanternby {

class FakeHttp final : public Http {
 public:
  using RequestId = std::uint32_t;
  // Returns an answer, or nothing to leave the request to the script and then to pending.
  using Handler = std::function<std::optional<Result<HttpResponse>>(const HttpRequest&)>;

  explicit FakeHttp(Scheduler& scheduler) : m_scheduler(scheduler) {}
  ~FakeHttp() override;

  void fetch(HttpRequest request, std::function<void(Result<HttpResponse>)> done) override;

  // --- script ---
  void respond(std::string method, std::string url, HttpResponse response);           // standing
  void respondOnce(std::string method, std::string url, HttpResponse response);       // queued
  void fail(std::string method, std::string url, std::string error = kNetworkError);  // standing
  void failOnce(std::string method, std::string url, std::string error = kNetworkError);
  void hold(std::string method, std::string url);  // standing: requests stay pending
  void setHandler(Handler handler) { m_handler = std::move(handler); }
  void setLatency(double ms) { m_latencyMs = ms; }
  void clearScript();

  // --- pending requests ---
  std::vector<RequestId> pending() const;
  const HttpRequest& pendingRequest(RequestId id) const { return m_pending.at(id).request; }
  // Completes a pending request now; false when it is no longer pending.
  bool complete(RequestId id, Result<HttpResponse> answer);
  // The oldest pending request for method and URL, or 0.
  RequestId pendingFor(std::string_view method, std::string_view url) const;

  // --- record ---
  const std::vector<HttpRequest>& requests() const { return m_requests; }
  std::vector<HttpRequest> requestsTo(std::string_view method, std::string_view url) const;
  std::size_t count(std::string_view method, std::string_view url) const { return requestsTo(method, url).size(); }

 private:
  using Key = std::pair<std::string, std::string>;
  struct Standing {
    enum class Kind { Answer, Hold } kind;
    Result<HttpResponse> answer = HttpResponse{};
  };
  struct Pending {
    HttpRequest request;
    std::function<void(Result<HttpResponse>)> done;
    Registration abortHook;
    TimerId delivery = 0;  // set while a scripted answer is on its way
  };

  std::optional<Result<HttpResponse>> scripted(const HttpRequest& request);
  void deliverLater(RequestId id, Result<HttpResponse> answer);
  void finish(RequestId id, Result<HttpResponse> answer);

  Scheduler& m_scheduler;
  Handler m_handler;
  double m_latencyMs = 0;
  std::map<Key, std::deque<Result<HttpResponse>>> m_once;
  std::map<Key, Standing> m_standing;
  std::map<RequestId, Pending> m_pending;  // includes requests whose answer is on its way
  std::vector<HttpRequest> m_requests;
  RequestId m_nextId = 1;
};

}  // namespace lanternby
