// The fixture of the people tests: a fake window with a signed-in account, the API client over
// the fake network, and helpers to answer the service's requests.
#pragma once

#include <memory>
#include <string>

#include "interface/core/api/api_client.h"
#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/people/people_services.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::testing {

inline constexpr char kApiBase[] = "http://127.0.0.1:8787";
inline constexpr char kSelfId[] = "0b6c3c5e-0000-4000-8000-000000000001";
inline constexpr char kWrenId[] = "7d3f1a2b-1111-4aaa-9bbb-000000000002";
inline constexpr char kAshId[] = "7d3f1a2b-2222-4aaa-9bbb-000000000003";
// 2026-12-18 15:00 UTC, 16:00 in Berlin (the fake's device zone).
inline constexpr double kNow = 1797606000000;

inline std::string apiUrl(std::string_view path) { return kApiBase + std::string(path); }
inline HttpResponse json(int status, const Json& body) { return HttpResponse{status, writeJson(body), ""}; }

class PeopleFixture {
 public:
  PeopleFixture() {
    fake.loop.setWallClock(kNow);
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    provider = scripted.get();
    ServiceSettings settings;
    settings.builtInApiOrigin = "https://built-in.test";
    auth = std::make_unique<AuthSessionManager>(fake.platform(), settings, std::move(scripted));
    api = std::make_unique<ApiClient>(fake.platform(), *auth);
    readiness = std::make_unique<UpdateReadiness>(fake.dom);
    people = std::make_unique<PeopleServices>(fake.platform(), *api, *auth, readiness.get());
    signIn();
  }
  // Makes the session manager hold an account, as after the start sequence.
  void signIn() {
    bool done = false;
    auth->session(false, [&](Result<AuthSession>) { done = true; });
    fake.loop.runTasks();
  }
  // Runs every task now due, and the answers they lead to.
  void settle() {
    for (int i = 0; i < 8; ++i) fake.loop.runTasks();
  }
  NodeId body() { return fake.dom.body(); }
  NodeId find(std::string_view selector) { return fake.dom.querySelector(kDocumentTarget, selector); }
  std::string textOf(std::string_view selector) {
    NodeId node = find(selector);
    return node ? fake.dom.textContent(node) : "(missing " + std::string(selector) + ")";
  }
  bool disabled(std::string_view selector) {
    NodeId node = find(selector);
    return node && fake.dom.getAttribute(node, "disabled").has_value();
  }
  // The button (or other element) whose text is exactly `label`.
  NodeId byText(std::string_view selector, std::string_view label) {
    for (NodeId node : fake.dom.querySelectorAll(kDocumentTarget, selector))
      if (fake.dom.textContent(node) == label) return node;
    return 0;
  }
  Json bodyOf(const HttpRequest& request) { return parseJson(request.body.value_or("null")).value_or(Json()); }

  FakePlatform fake;
  ScriptedSessionProvider* provider = nullptr;
  std::unique_ptr<AuthSessionManager> auth;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<UpdateReadiness> readiness;
  std::unique_ptr<PeopleServices> people;
};

}  // namespace lanternby::testing
