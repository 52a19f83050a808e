// Http over fetch (with AbortController and keep-alive) and WebSocketFactory over WebSocket.
#pragma once

#include "interface/platform/http.h"
#include "interface/platform/scheduler.h"
#include "interface/platform/websocket.h"

namespace lanternby::web {

class WebHttp final : public Http {
 public:
  explicit WebHttp(Scheduler& scheduler) : m_scheduler(scheduler) {}
  void fetch(HttpRequest request, std::function<void(Result<HttpResponse>)> done) override;

 private:
  Scheduler& m_scheduler;
};

class WebSocketFactoryImpl final : public WebSocketFactory {
 public:
  Result<std::unique_ptr<WebSocketConnection>> open(std::string_view url, WebSocketCallbacks callbacks) override;
};

}  // namespace lanternby::web
