// The room window's start sequence: it finds the stage, authenticates, ends on a terminal screen
// for an account that cannot come in (or a service that cannot be reached), sends a newcomer
// through onboarding, and otherwise starts the app controller, which owns the window from then on.
//
//   Application app(platform, screens);
//   if (auto started = app.start(); !started) platform.page.log(started.error().code);
#pragma once

#include <memory>
#include <optional>

#include "interface/app/app_controller.h"
#include "interface/app/screens.h"
#include "interface/app/start_options.h"
#include "interface/app/terminal_screen.h"
#include "interface/core/api/api_client.h"
#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/host/window_shell.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/platform/platform.h"

namespace lanternby {

class Application {
 public:
  Application(Platform& platform, AppScreens screens, std::unique_ptr<AuthSessionManager> auth = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs once; fails with "stage markup missing" when the page has no stage.
  Result<void> start();

  UpdateReadiness& readiness() { return m_readiness; }
  // The window's service API and session, for the screens that call the service themselves.
  ApiClient& api() { return m_api; }
  AuthSessionManager& auth() { return *m_auth; }

  // --- inspection for tests ---
  AppController* controllerForTesting() { return m_controller.get(); }
  AuthSessionManager& authForTesting() { return *m_auth; }

 private:
  void sessionObtained(Result<AuthSession> session);
  void completeOnboarding(OnboardingResult result, OnboardingStored stored);
  void startController(bool inLobby);
  // The local room for design review, without the service.
  void startPreview(const PageLocation& location);
  void showOnly(std::unique_ptr<TerminalScreen> screen);
  void log(std::string_view text);

  Platform& m_platform;
  AppScreens m_screens;
  std::unique_ptr<AuthSessionManager> m_auth;
  ApiClient m_api;
  UpdateReadiness m_readiness;
  StartOptions m_options;
  std::unique_ptr<WindowShell> m_shell;
  NodeId m_stage = 0;
  std::unique_ptr<UpdateCard> m_updateCard;
  Registration m_readinessWatch;
  std::unique_ptr<TerminalScreen> m_terminal;
  std::unique_ptr<Screen> m_onboarding;
  Registration m_onboardingBlocker;  // held while onboarding shows
  Registration m_onboardingExit;
  std::unique_ptr<AppController> m_controller;
  std::unique_ptr<Screen> m_preview;
  bool m_started = false;
  Liveness m_liveness;
};

}  // namespace lanternby
