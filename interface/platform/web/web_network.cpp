/*
 * Sends HTTP requests and runs WebSocket connections through the page, with Callbacks entries
 * bringing the results back. A fetch has one entry for its single answer, plus an abort hook tied
 * to it. A socket has one lasting entry for its events, and the entry's id also names the socket
 * in each page call until the connection object is destroyed.
 */
#include "web_network.h"

#include <nlohmann/json.hpp>

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {

// --- HTTP ---

void WebHttp::fetch(HttpRequest request, std::function<void(Result<HttpResponse>)> done) {
  if (request.signal && request.signal->aborted()) {  // as fetch() rejects an aborted signal at once
    // Posted as a task so that done does not run inside fetch, before the caller has got control
    // back.
    m_scheduler.postTask([done = std::move(done)] { done(makeError(kAbortedError)); });
    return;
  }
  // The abort hook lives until the request completes, then goes with the completion.
  auto abortHook = std::make_shared<Registration>();
  std::uint32_t id = Callbacks::instance().add(
      [abortHook, done = std::move(done)](Completion& c) {
        // Ended before done runs, so a later abort of the same signal does not reach a request
        // that has finished.
        abortHook->reset();
        if (c.status == 1)
          done(HttpResponse{static_cast<int>(c.number), c.a.value_or(""), c.b.value_or("")});
        else
          done(makeError(c.status == 2 ? kAbortedError : kNetworkError));
      },
      true);
  // Set after the entry is added, because the hook needs its id, and before the request starts.
  if (request.signal) *abortHook = request.signal->onAbort([id] { lb_http_abort(id); });

  nlohmann::json headers = nlohmann::json::array();
  // Each header becomes a two-element array, as in [["Accept","text/plain"]], which keeps their
  // order.
  for (const auto& [name, value] : request.headers) headers.push_back({name, value});
  // With the replace handler, invalid UTF-8 in a header turns into replacement characters; the
  // default handler would throw.
  std::string headersJson = headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // An absent body and an empty one look the same as text, so the 1 or 0 passed after it tells
  // them apart.
  std::string_view body = request.body ? std::string_view(*request.body) : std::string_view();
  // For example, noStore with sameOriginCredentials gives 1 + 4 = 5.
  int flags = (request.noStore ? 1 : 0) | (request.keepalive ? 2 : 0) | (request.sameOriginCredentials ? 4 : 0);
  lb_http_fetch(id, LB_TEXT(request.method), LB_TEXT(request.url), LB_TEXT(headersJson), LB_TEXT(body),
                request.body ? 1 : 0, flags);
}

// --- WebSocket ---

namespace {

class WebSocketConnectionImpl final : public WebSocketConnection {
 public:
  WebSocketConnectionImpl(std::uint32_t id, std::shared_ptr<WebSocketCallbacks> callbacks)
      : m_id(id), m_callbacks(std::move(callbacks)) {}
  ~WebSocketConnectionImpl() override {
    // The page releases the socket before the entry goes, so events stop before their receiver is
    // removed. Destroying the connection is therefore also how a caller stops its callbacks.
    lb_ws_release(m_id);
    Callbacks::instance().remove(m_id);
  }
  bool send(std::string_view text) override { return lb_ws_send(m_id, LB_TEXT(text)) != 0; }
  void close(int code, std::string_view reason) override { lb_ws_close(m_id, code, LB_TEXT(reason)); }
  SocketState state() override {
    // States outside 0 to 2 count as closed.
    switch (lb_ws_state(m_id)) {
      case 0:
        return SocketState::Connecting;
      case 1:
        return SocketState::Open;
      case 2:
        return SocketState::Closing;
      default:
        return SocketState::Closed;
    }
  }

 private:
  std::uint32_t m_id;
  std::shared_ptr<WebSocketCallbacks> m_callbacks;
};

}  // namespace

Result<std::unique_ptr<WebSocketConnection>> WebSocketFactoryImpl::open(std::string_view url,
                                                                        WebSocketCallbacks callbacks) {
  // The callbacks are shared with the completion entry, which may outlive a handler that
  // destroys the connection while it runs.
  auto shared = std::make_shared<WebSocketCallbacks>(std::move(callbacks));
  std::uint32_t id = Callbacks::instance().add(
      [shared](Completion& c) {
        // One entry receives all four kinds of event, and empty handlers are skipped. It is added
        // as a lasting entry because messages can come many times.
        switch (c.status) {
          case 1:
            if (shared->onOpen) shared->onOpen();
            break;
          case 2:
            if (shared->onMessage) shared->onMessage(c.a.value_or(""));
            break;
          case 3:
            if (shared->onError) shared->onError();
            break;
          case 4:
            if (shared->onClose) shared->onClose(static_cast<int>(c.number), c.a.value_or(""));
            break;
        }
      },
      false);
  // A returned text means that opening failed. No connection object exists yet to clean up, so the
  // entry is removed here.
  if (auto error = takeString(lb_ws_open(id, LB_TEXT(url)))) {
    Callbacks::instance().remove(id);
    return makeError(*error);
  }
  return std::unique_ptr<WebSocketConnection>(std::make_unique<WebSocketConnectionImpl>(id, shared));
}

}  // namespace lanternby::web
