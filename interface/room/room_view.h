// The room view: the screen of one place. It loads the room's data, lays the plate over the
// window, composes the room's neighbours in their fixed order (room_parts.h), applies every
// presence event of the room to them, and owns the ways in and out of a seat.
//
//   mountRoomView(platform, stage, "reading-room", &presence, {.signal = signal, .onLeave = ...},
//                 [](Result<std::unique_ptr<RoomView>> room) { ... });
//
// Without a presence client the view runs a local room for design review (RoomPreview).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "confirm_leave.h"
#include "interface/app/intentions/intentions_store.h"
#include "interface/app/presence_recovery_panel.h"
#include "interface/core/presence/presence_client.h"
#include "interface/core/ui/region.h"
#include "room_parts.h"
#include "seat_slots.h"

namespace lanternby::room {

inline constexpr double kChromeDelayMs = 340;
inline constexpr double kAutoSitDelayMs = 120;
inline constexpr double kSayHiDelayMs = 250;
inline constexpr double kByeWaitMs = 900;
inline constexpr double kAmbientIdleTimeoutMs = 250;
inline constexpr double kEnvironmentIdleTimeoutMs = 500;
inline constexpr double kLocalHelloCooldownMs = 15000;
inline constexpr char kNoPlateError[] = "room-no-plate";
// Targets inside these lose the context menu and image dragging.
inline constexpr char kSceneryTargets[] = "#plate, #environment, .seat__disc, .environment, canvas, video";

// The design-preview switches (local development hosts only).
struct RoomPreview {
  int simulate = 0;  // simulated occupants; the first is the user unless unseated
  std::optional<std::string> emptySeat;
  bool unseated = false;
  std::optional<std::string> youAt;
  std::optional<std::string> openPrompt;  // "seat" or "seat:kind"
  bool openLeave = false;
  int leaveBeat = 1;
};

struct RoomViewOptions {
  std::shared_ptr<AbortSignal> signal;
  std::optional<std::string> assetRoomId;  // default: the place id
  std::optional<std::string> roomName;     // default: the manifest's name
  bool conversationRail = false;
  std::function<void()> onLeave;
  std::function<void(std::optional<std::string> suggestedRoomId)> onUnavailable;
  bool arriving = false;
  std::optional<std::string> autoSit;
  bool sayHi = false;
  UpdateReadiness* readiness = nullptr;
  std::optional<double> animaAt;
  RoomPreview preview;
  RoomParts parts;
};

class RoomView final : public ui::Region {
 public:
  struct Data {
    RoomManifest manifest;
    std::vector<Seat> seats;
    std::optional<Json> anima;
  };
  RoomView(Platform& platform, NodeId root, std::string placeId, presence::PresenceClient* presence,
           RoomViewOptions options, Data data);
  ~RoomView() override;

  // --- inspection for tests ---
  OccupantLayer& occupantsForTesting() { return *m_occupants; }
  SeatSlots& slotsForTesting() { return *m_slots; }
  const SeatedSession& sessionForTesting() const { return m_session; }
  const std::string& ownIdForTesting() const { return m_ownId; }

 private:
  void compose();
  void installHandlers();
  std::vector<RoomNeighbour*> neighbours();
  template <class F>
  void tell(F&& f) {
    for (RoomNeighbour* neighbour : neighbours()) f(*neighbour);
  }

  // Presence events.
  void welcome(const std::vector<presence::Occupant>& occupants, const std::string& ownId,
               const std::vector<std::string>& hidden, const presence::Cooldowns& cooldowns, double serverTime);
  void hiddenSeats(const std::vector<std::string>& ids);
  void sat(presence::Occupant occupant);
  void updated(presence::Occupant occupant);
  void youSat(presence::Occupant occupant);
  void left(const std::string& id, const std::optional<std::string>& reason);
  void moved(const std::string& id, const std::string& seatId);
  void youMoved(const std::string& seatId, presence::TimeWindow cooldown);
  void moveThrottled(double until);
  void seatTaken(const std::string& seatId);
  void serverError(const presence::incoming::ServerError& error);
  bool knownSeat(const std::string& seatId);
  void incompatible();

  // Seats.
  void sitDown(const std::string& seatId, const Activity& activity, const std::optional<intentions::Outline>& plan);
  void markSeated();
  void markStood();
  void refreshSeatState();
  void focusSeat(const std::string& seatId, bool animate);
  void startMove();
  void cancelMove();
  void startEnvironment();
  void sayHello();

  // Leaving.
  void beginLeave(int firstStep = 1);
  void leaveAnswered(bool sayBye);

  // Preview.
  void fillPreview();

  double serverNow() const;
  presence::Occupant mine(presence::Occupant occupant) const;

  Platform& m_platform;
  ui::Element m_root;
  std::string m_placeId;
  presence::PresenceClient* m_presence;
  RoomViewOptions m_options;
  Data m_data;
  std::set<std::string> m_seatIds;
  bool m_destroyed = false;

  ui::Element m_plate, m_vignette, m_topScrim, m_leaveButton;
  std::unique_ptr<Stage> m_stage;
  std::unique_ptr<RoomCamera> m_camera;
  std::unique_ptr<PresenceRecoveryPanel> m_recovery;
  std::unique_ptr<OccupantLayer> m_occupants;
  std::unique_ptr<RoomCues> m_cues;
  std::unique_ptr<intentions::IntentionsStore> m_plans;
  std::unique_ptr<SeatSlots> m_slots;
  std::unique_ptr<LeaveConfirmation> m_leave;
  std::unique_ptr<RoomContext> m_context;
  // The neighbours, by their creation order (see room_parts.h).
  std::map<int, std::unique_ptr<RoomNeighbour>> m_parts;
  RoomTopBar* m_topBar = nullptr;
  RoomSessionPopover* m_popover = nullptr;
  Registrations m_idle;  // idle callbacks (or the timeouts standing in for them)

  std::string m_ownId;
  SeatedSession m_session;
  std::set<std::string> m_hidden;
  std::set<std::string> m_refused;
  std::optional<presence::CooldownWindow> m_moveCooldown;
  std::optional<presence::CooldownWindow> m_helloCooldown;
  std::map<std::string, presence::CooldownWindow> m_gestureCooldowns;  // "recipient|kind"
  bool m_previouslySeated = false;
  bool m_environmentStarted = false;
};

// Loads "room.json", the seats and "anima.json" in parallel, then builds the view. Fails with
// "room-data-unavailable" / "room-data-invalid" (room or seats), or "room-no-plate" ("room <id>
// has no plate" in the detail). Nothing is called once the signal aborted.
void mountRoomView(Platform& platform, NodeId root, std::string placeId, presence::PresenceClient* presence,
                   RoomViewOptions options, std::function<void(Result<std::unique_ptr<RoomView>>)> done);

}  // namespace lanternby::room
