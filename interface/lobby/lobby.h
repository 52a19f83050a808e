// The lobby: the screen titled "Places" where every open place is a round portal in a carousel,
// with how many people sit there, live from the presence channel, and from which the user enters
// a place.
//
//   mountLobby(platform, {.stage = stage, .places = places, .presence = &presence,
//                         .enter = [](const std::string& placeId) { ... }, .signal = signal},
//              [](std::unique_ptr<Screen> lobby) { ... });
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/app/presence_recovery_panel.h"
#include "interface/app/screens.h"
#include "interface/core/presence/presence_client.h"
#include "interface/core/ui/region.h"
#include "interface/lobby/carousel.h"
#include "interface/lobby/lobby_hooks.h"
#include "interface/lobby/places.h"
#include "interface/lobby/portal_rooms.h"

namespace lanternby {

inline constexpr double kFocusMoveMs = 460;
inline constexpr char kFocusEasing[] = "cubic-bezier(0.16, 0.72, 0.25, 1)";
inline constexpr double kArrivingMs = 1100;
inline constexpr double kPlainEntryMs = 180;
inline constexpr double kPlainEntryAfterPortholeMs = 620;
inline constexpr double kPortholeIdleTimeoutMs = 600;
inline constexpr double kPortholeIdleFallbackMs = 80;
inline constexpr char kPortalImageScale[] = "1.0971";
inline constexpr char kCheckingText[] = "Checking who’s here…";

struct LobbyRequest {
  NodeId stage = 0;
  std::vector<Place> places;
  presence::PresenceClient* presence = nullptr;
  std::function<void(const std::string& placeId)> enter;
  std::shared_ptr<AbortSignal> signal;
  std::optional<std::string> preferredRoomId;
  LobbyHooks hooks;
};

// Builds the lobby once the room manifests are in; `done` is not called when the signal aborted.
void mountLobby(Platform& platform, LobbyRequest request, std::function<void(std::unique_ptr<Screen>)> done);
using LobbyMount = std::function<void(Platform&, LobbyRequest, std::function<void(std::unique_ptr<Screen>)>)>;

class Lobby final : public ui::Region {
 public:
  Lobby(Platform& platform, LobbyRequest request, std::map<std::string, room::RoomManifest> rooms);
  ~Lobby() override;

  // --- inspection for tests ---
  std::optional<std::string> activePlaceForTesting() const;

 private:
  struct Portal {
    Place place;
    room::RoomManifest room;
    ui::Element button, disc, count;
    bool open = false;
    bool full = false;
    bool recommended = false;
    std::optional<presence::LobbyRoom> status;
  };

  void build();
  Portal buildPortal(const Place& place, const room::RoomManifest& room);
  void applyList(const std::vector<presence::LobbyRoom>& rooms, bool live);
  void showEmpty();
  void applyStatus(const presence::ConnectivityStatus& status);
  void refreshCountLines();
  std::string countLine(const Portal& portal) const;
  void announce(const std::string& text);

  void moveFocus(int index, bool animated);
  void applyRails();
  void placeForeground(bool animated, std::optional<Rect> from, double fromShade);
  void preparePorthole();
  void cancelPorthole();

  void choose(std::size_t portalIndex);
  void enter(Portal& portal);
  void step(int direction);
  void onKey(DomEvent& event);
  void onWheel(DomEvent& event);
  void onPointerDown(DomEvent& event);
  void onPointerUp(DomEvent& event);

  Portal* activePortal();
  bool focusMoving() { return timers().isPending(m_focusMove); }
  bool reducedMotion();

  Platform& m_platform;
  LobbyRequest m_request;
  std::map<std::string, room::RoomManifest> m_rooms;
  ui::Element m_announcer, m_root, m_track, m_foreground, m_foregroundImage, m_foregroundDepth;
  std::unique_ptr<PresenceRecoveryPanel> m_recovery;

  std::vector<Portal> m_portals;     // one per place with a manifest, in the order of places
  std::vector<std::size_t> m_shown;  // indices into m_portals, as the track shows them
  int m_active = -1;                 // index into m_shown
  std::optional<std::string> m_previousActiveId;
  bool m_hadLiveList = false;
  std::optional<std::string> m_preferred;
  presence::ConnectivityStatus m_status;

  std::unique_ptr<PortholeView> m_porthole;
  std::optional<std::size_t> m_portholePortal;
  Registrations m_portholePreparation;
  ui::Timers::Key m_focusMove = 0;
  Registrations m_focusAnimation;
  std::optional<std::size_t> m_clickedDuringMove;
  Registration m_entry;
  bool m_entering = false;
  WheelStepper m_wheel;
  std::optional<std::pair<double, double>> m_swipeStart;
  double m_swipedAtMs = -1e18;
  bool m_destroyed = false;
  Liveness m_liveness;
};

}  // namespace lanternby
