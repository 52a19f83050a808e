// The seams through which the app controller mounts the screens other subsystems build: the room
// view, onboarding, the settings panel and the update card. A seam left empty is a screen this
// build does not have yet; the controller then does without it, and never shows a stand-in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/core/api/api_client.h"
#include "interface/core/presence/presence_client.h"
#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/core/vocabulary/identity.h"
#include "interface/lobby/lobby_hooks.h"
#include "interface/lobby/places.h"
#include "interface/platform/platform.h"

namespace lanternby {

// A top-level screen on the stage (the lobby, a room): a region that owns everything it built;
// destroying it tears it down.
using Screen = ui::Region;

inline constexpr char kRoomViewUnavailableError[] = "room-view-unavailable";

// What the room view is built with.
struct RoomRequest {
  NodeId stage = 0;
  Place place;  // `place.roomId` names the room's data files
  presence::PresenceClient* presence = nullptr;
  std::shared_ptr<AbortSignal> signal;
  bool arriving = false;  // the user came through the lobby's crossing
  bool conversationRail = true;
  std::optional<std::string> autoSit;
  bool sayHi = false;
  std::function<void()> onLeave;
  std::function<void(std::optional<std::string> suggestedPlaceId)> onUnavailable;
  UpdateReadiness* readiness = nullptr;  // the window's; room dialogs hold its blockers
  // Preview mode (no presence client): the window address's parameters, which the room reads
  // its design-preview switches from.
  std::vector<std::pair<std::string, std::string>> previewQuery;
};
using RoomMount = std::function<void(RoomRequest, std::function<void(Result<std::unique_ptr<Screen>>)> done)>;

// What onboarding hands back when the user completes it.
struct OnboardingResult {
  std::string name;
  std::optional<std::string> place;
  std::optional<std::string> origin;
  std::optional<std::string> avatarUrl;  // a "data:image/…" address to upload, or an address
};
// `complete` stores the profile and calls `stored` when it is stored (onboarding then fades out and
// is destroyed 180 ms later) or with the error when it could not be (onboarding lets the user retry).
using OnboardingStored = std::function<void(Result<void>)>;
using OnboardingComplete = std::function<void(OnboardingResult, OnboardingStored stored)>;
using OnboardingMount =
    std::function<std::unique_ptr<Screen>(NodeId stage, const LocalIdentity& identity, OnboardingComplete complete)>;

class SettingsPanel {
 public:
  virtual ~SettingsPanel() = default;
  virtual void open() = 0;
  virtual void setContext(std::string_view context) = 0;  // "room" or "lobby"
};
// What the settings panel is built with; the services are the window's and outlive the panel.
struct SettingsRequest {
  NodeId body = 0;
  LocalIdentity identity;
  std::function<void(const LocalIdentity& saved)> save;
  bool openAtStart = false;
  ApiClient* api = nullptr;
  AuthSessionManager* auth = nullptr;
  UpdateReadiness* readiness = nullptr;
};
using SettingsPanelMount = std::function<std::unique_ptr<SettingsPanel>(SettingsRequest request)>;

class UpdateCard {
 public:
  virtual ~UpdateCard() = default;
  virtual void checkNow() = 0;  // a check the user asked for
  virtual void setRoomActive(bool active) = 0;
  virtual void setNotificationDeferred(bool deferred) = 0;
  virtual void requireUpdate(const std::optional<std::string>& minimumVersion) = 0;
};
using UpdateCardMount = std::function<std::unique_ptr<UpdateCard>(NodeId body, bool inHost)>;

struct AppScreens {
  RoomMount room;
  OnboardingMount onboarding;
  SettingsPanelMount settings;
  UpdateCardMount updateCard;
  LobbyHooks lobbyHooks;  // the active portal's live view and the crossing
};

}  // namespace lanternby
