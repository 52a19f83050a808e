/*
 * Each fetch gets an id and an entry in m_pending, and the script is consulted once, at fetch
 * time. A nonzero delivery timer in the entry means an answer is on its way; zero means the
 * request waits for complete(). Scripted answers, aborts and manual completion all end in
 * finish(), which removes the entry before calling done, so a request is answered at most once.
 */
#include "fake_http.h"

namespace lanternby {

FakeHttp::~FakeHttp() {
  // The delivery timers capture this, so they are cancelled before the object goes away. Requests
  // still pending are dropped without calling done.
  for (auto& [id, entry] : m_pending)
    if (entry.delivery) m_scheduler.clearTimeout(entry.delivery);
  auto pending = std::move(m_pending);
  m_pending.clear();
}

void FakeHttp::respond(std::string method, std::string url, HttpResponse response) {
  m_standing.insert_or_assign(Key{std::move(method), std::move(url)}, Standing{Standing::Kind::Answer, response});
}

void FakeHttp::respondOnce(std::string method, std::string url, HttpResponse response) {
  m_once[Key{std::move(method), std::move(url)}].push_back(response);
}

void FakeHttp::fail(std::string method, std::string url, std::string error) {
  m_standing.insert_or_assign(Key{std::move(method), std::move(url)},
                              Standing{Standing::Kind::Answer, makeError(std::move(error))});
}

void FakeHttp::failOnce(std::string method, std::string url, std::string error) {
  m_once[Key{std::move(method), std::move(url)}].push_back(makeError(std::move(error)));
}

void FakeHttp::hold(std::string method, std::string url) {
  m_standing.insert_or_assign(Key{std::move(method), std::move(url)}, Standing{Standing::Kind::Hold});
}

// Affects later fetches only: pending requests, answers already on their way and the request
// record stay as they are.
void FakeHttp::clearScript() {
  m_once.clear();
  m_standing.clear();
  m_handler = nullptr;
}

std::optional<Result<HttpResponse>> FakeHttp::scripted(const HttpRequest& request) {
  if (m_handler)
    if (auto answer = m_handler(request)) return answer;
  Key key{request.method, request.url};
  // A used-up queue stays in the map as an empty deque, so finding the key is not enough.
  if (auto once = m_once.find(key); once != m_once.end() && !once->second.empty()) {
    Result<HttpResponse> answer = std::move(once->second.front());
    once->second.pop_front();
    return answer;
  }
  if (auto standing = m_standing.find(key); standing != m_standing.end()) {
    // A Hold entry falls through to nullopt, the same result as having no script at all.
    if (standing->second.kind == Standing::Kind::Answer) return standing->second.answer;
  }
  return std::nullopt;
}

void FakeHttp::fetch(HttpRequest request, std::function<void(Result<HttpResponse>)> done) {
  m_requests.push_back(request);
  RequestId id = m_nextId++;
  // Copied out because request is moved into m_pending before the signal is used.
  std::shared_ptr<AbortSignal> signal = request.signal;
  auto answer = scripted(request);
  m_pending.emplace(id, Pending{std::move(request), std::move(done), {}, 0});
  // The script was consulted above, so an already aborted request still uses up a queued one-off
  // answer.
  if (signal && signal->aborted()) {
    deliverLater(id, makeError(kAbortedError));
    return;
  }
  if (signal) {
    m_pending.at(id).abortHook = signal->onAbort([this, id] {
      auto it = m_pending.find(id);
      if (it == m_pending.end()) return;
      // Without this, the scripted answer could arrive first and the caller would miss the abort.
      if (it->second.delivery) m_scheduler.clearTimeout(it->second.delivery);
      it->second.delivery = 0;
      deliverLater(id, makeError(kAbortedError));
    });
  }
  if (answer) deliverLater(id, std::move(*answer));
}

void FakeHttp::deliverLater(RequestId id, Result<HttpResponse> answer) {
  auto it = m_pending.find(id);
  // Aborts skip the latency: with 1000 ms set, a scripted answer waits 1000 and an abort 0.
  double delay = answer.ok() || answer.error().code != kAbortedError ? m_latencyMs : 0;
  it->second.delivery = m_scheduler.setTimeout(
      delay, [this, id, answer = std::move(answer)]() mutable { finish(id, std::move(answer)); });
}

void FakeHttp::finish(RequestId id, Result<HttpResponse> answer) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return;
  // The extracted node keeps done alive during the call, while the id is already gone from
  // m_pending.
  auto node = m_pending.extract(it);
  node.mapped().abortHook.reset();
  node.mapped().done(std::move(answer));
}

std::vector<FakeHttp::RequestId> FakeHttp::pending() const {
  std::vector<RequestId> ids;
  for (const auto& [id, entry] : m_pending)
    if (!entry.delivery) ids.push_back(id);
  return ids;
}

bool FakeHttp::complete(RequestId id, Result<HttpResponse> answer) {
  auto it = m_pending.find(id);
  if (it == m_pending.end() || it->second.delivery) return false;
  finish(id, std::move(answer));
  return true;
}

FakeHttp::RequestId FakeHttp::pendingFor(std::string_view method, std::string_view url) const {
  // The map is ordered by id and ids count up, so the first match is the oldest.
  for (const auto& [id, entry] : m_pending)
    if (!entry.delivery && entry.request.method == method && entry.request.url == url) return id;
  return 0;
}

std::vector<HttpRequest> FakeHttp::requestsTo(std::string_view method, std::string_view url) const {
  std::vector<HttpRequest> found;
  for (const auto& request : m_requests)
    if (request.method == method && request.url == url) found.push_back(request);
  return found;
}

}  // namespace lanternby
