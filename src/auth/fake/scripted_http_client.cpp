/*
 * Records each post and then answers it from the handler in place at that moment, or with a
 * transport error once aborted or when no handler is set.
 */
#include "scripted_http_client.h"

namespace lanternby::auth {

void ScriptedHttpClient::setHandler(Handler handler) {
  std::lock_guard lock(m_lock);
  m_handler = std::move(handler);
}

HttpResult ScriptedHttpClient::post(const std::string& url, const std::vector<HttpHeader>& headers,
                                    std::string_view body) {
  RecordedRequest request{url, headers, std::string(body)};
  Handler handler;
  {
    std::lock_guard lock(m_lock);
    // Recorded before the abort check, so requests() also lists those refused after abortAll().
    m_requests.push_back(request);
    if (m_aborted) return HttpTransportError{"aborted"};
    // The copy lets setHandler() replace the handler while this call is still running the old one.
    handler = m_handler;
  }
  // Outside the lock: a handler may block to hold a request in flight.
  if (!handler) return HttpTransportError{"no route to the service"};
  return handler(request);
}

void ScriptedHttpClient::abortAll() {
  std::lock_guard lock(m_lock);
  m_aborted = true;
}

std::vector<RecordedRequest> ScriptedHttpClient::requests() {
  std::lock_guard lock(m_lock);
  return m_requests;
}

bool ScriptedHttpClient::aborted() {
  std::lock_guard lock(m_lock);
  return m_aborted;
}

}  // namespace lanternby::auth
