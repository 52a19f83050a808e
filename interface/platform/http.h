// HTTP requests (fetch) with cancellation and keep-alive.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "registration.h"
#include "common/result.h"

namespace lanternby {

// A shared cancellation flag: the controller aborts, the signal is handed to the operations.
class AbortSignal {
 public:
  bool aborted() const { return m_aborted; }
  // The hook runs once, at abort (at once when already aborted).
  Registration onAbort(std::function<void()> hook) {
    if (m_aborted) {
      hook();
      return {};
    }
    std::uint32_t id = ++m_nextHook;
    m_hooks.emplace_back(id, std::move(hook));
    std::weak_ptr<bool> alive = m_alive;
    return Registration([this, id, alive] {
      if (alive.expired()) return;
      std::erase_if(m_hooks, [id](const auto& entry) { return entry.first == id; });
    });
  }

 private:
  friend class AbortController;
  void abort() {
    if (m_aborted) return;
    m_aborted = true;
    auto hooks = std::move(m_hooks);
    for (auto& [id, hook] : hooks) hook();
  }
  bool m_aborted = false;
  std::uint32_t m_nextHook = 0;
  std::vector<std::pair<std::uint32_t, std::function<void()>>> m_hooks;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class AbortController {
 public:
  AbortController() : m_signal(std::make_shared<AbortSignal>()) {}
  std::shared_ptr<AbortSignal> signal() const { return m_signal; }
  void abort() { m_signal->abort(); }

 private:
  std::shared_ptr<AbortSignal> m_signal;
};

inline constexpr char kAbortedError[] = "aborted";
inline constexpr char kNetworkError[] = "network-error";

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  bool noStore = false;    // cache: "no-store"
  bool keepalive = false;  // survives the page being unloaded
  bool sameOriginCredentials = false;
  std::shared_ptr<AbortSignal> signal;
};

struct HttpResponse {
  int status = 0;
  std::string body;
  std::string contentType;
};

class Http {
 public:
  virtual ~Http() = default;
  // Completes once with the response (any status) or an error: kAbortedError when the signal
  // aborted it, kNetworkError (or the platform's text) when no response arrived.
  virtual void fetch(HttpRequest request, std::function<void(Result<HttpResponse>)> done) = 0;
};

}  // namespace lanternby
