// ApiClient: every call of the interface to the service's HTTP API, apart from the sign-in
// exchange (auth/) and the presence client's departure notice. It takes its tokens from the
// window's AuthSessionManager and hands back every fresher account it hears of.
//
//   ApiClient api(platform, *auth);
//   api.request("/v1/me/blocks", {}, [](Result<Json> body) { ... });
//   api.profile(Json{{"displayName", "Wren"}}, [](Result<Json> answer) { ... });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/vocabulary/json.h"
#include "interface/platform/platform.h"
#include "interface/platform/registration.h"

namespace lanternby {

// A request below the API base: method, headers, a JSON text body and a cancellation signal.
struct RequestOptions {
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::shared_ptr<AbortSignal> signal;
};

class ApiClient {
 public:
  using BodyDone = std::function<void(Result<Json>)>;

  // Both are borrowed and must outlive the client.
  ApiClient(Platform& platform, AuthSessionManager& auth) : m_platform(platform), m_auth(auth) {}
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // The path begins with "/v1/". Adds the bearer token, renews it once on 401, maps failures to
  // the service's error text or "request-failed-{status}", and announces a fresher `account`.
  // Completions never run after the client is destroyed.
  void request(std::string path, RequestOptions options, BodyDone done, bool retryOnUnauthorized = true);

  // --- the account operations several screens share ---
  void profile(const Json& fields, BodyDone done);
  void avatar(std::string dataUrl, BodyDone done);  // a data address starting "data:image/"
  void blocks(BodyDone done);
  void block(std::string_view personId, BodyDone done);
  void unblock(std::string_view personId, BodyDone done);
  void mutes(BodyDone done);
  void mute(std::string_view personId, const Json& settings, BodyDone done);
  void unmute(std::string_view personId, BodyDone done);
  void report(const Json& report, BodyDone done);
  // Owner actions, proven with a signed challenge.
  void banPermanently(const Json& request, BodyDone done);
  void moderate(const Json& request, BodyDone done);
  // Deletes the account; on success the session is forgotten.
  void deleteAccount(BodyDone done);

 private:
  void send(const std::string& url, const std::string& token, const RequestOptions& options,
            std::function<void(Result<HttpResponse>)> done);
  void signedOwnerAction(const Json& request, std::string_view actionPath, BodyDone done);

  Platform& m_platform;
  AuthSessionManager& m_auth;
  Liveness m_liveness;
};

}  // namespace lanternby
