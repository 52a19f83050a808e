// The app controller: for the whole life of the room window it decides whether the lobby or the
// room of one place fills the stage, owns the window's one presence client, mounts the settings
// panel, and turns the service's stopping notices into a terminal screen or a reload.
//
// Every screen change takes a new generation and cancels the load before it, so a slower load can
// never replace a newer screen.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/app/screens.h"
#include "interface/app/start_options.h"
#include "interface/app/terminal_screen.h"
#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/presence/presence_client.h"
#include "interface/lobby/lobby.h"
#include "interface/platform/platform.h"

namespace lanternby {

class AppController {
 public:
  struct Options {
    NodeId stage = 0;
    StartOptions start;
    AppScreens screens;
    LobbyMount lobby = mountLobby;
    UpdateCard* updateCard = nullptr;      // owned by the start sequence
    UpdateReadiness* readiness = nullptr;  // owned by the start sequence
    ApiClient* api = nullptr;              // the window's, for the settings panel
    // Shows a terminal screen once the controller has ended itself (a stopping notice).
    std::function<void(std::unique_ptr<TerminalScreen>)> showTerminal;
  };

  AppController(Platform& platform, AuthSessionManager& auth, Options options);
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  // Loads the places, connects and shows the first screen.
  void start();
  void destroy();

  void enterPlace(const std::string& placeId, bool arriving);
  void showLobby(std::optional<std::string> preferredPlaceId = std::nullopt);

  // --- inspection for tests ---
  presence::PresenceClient* presenceForTesting() { return m_presence.get(); }
  bool destroyedForTesting() const { return m_destroyed; }
  std::uint64_t generationForTesting() const { return m_generation; }
  Screen* currentForTesting() { return m_current.get(); }

 private:
  void placesLoaded(std::vector<Place> places);
  void listenForNotices();
  void onNotice(const char* name, const std::string& detailJson);
  std::shared_ptr<AbortSignal> beginLoad();
  bool stillCurrent(std::uint64_t generation, const std::shared_ptr<AbortSignal>& signal) const;
  void setSettingsContext(std::string_view context);
  void setRoomActive(bool active);

  Platform& m_platform;
  AuthSessionManager& m_auth;
  Options m_options;
  std::vector<Place> m_places;
  std::map<std::string, Place> m_placesById;
  std::unique_ptr<presence::PresenceClient> m_presence;
  std::unique_ptr<SettingsPanel> m_settings;
  std::unique_ptr<Screen> m_current;
  std::uint64_t m_generation = 0;
  std::unique_ptr<AbortController> m_loading;
  Registrations m_subscriptions;  // notices and the settings shortcut
  bool m_started = false;
  bool m_destroyed = false;
  Liveness m_liveness;
};

}  // namespace lanternby
