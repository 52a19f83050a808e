// The room's neighbours as the room view composes them: each is built by a factory in RoomParts
// (empty: this build does without it) from the RoomContext, and hears the room's events through
// RoomNeighbour. The view creates them in its fixed order and destroys them in its fixed order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/app/intentions/intentions_store.h"
#include "interface/core/presence/presence_client.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/platform/platform.h"
#include "occupant_layer.h"
#include "room_camera.h"
#include "room_cues.h"
#include "room_data.h"
#include "seated_session.h"
#include "stage.h"

namespace lanternby::room {

class SeatSlots;

// What the person card offers for someone else, filled by the neighbours that do it (profiles,
// mutes, blocks, reports, moderation); an empty operation is not offered.
struct PersonActions {
  std::function<void(const presence::Occupant&)> viewProfile, mute, block, report;
  std::function<bool(const std::string& personId)> isMuted;
  // kind: "room-removal", "message-mute", "profile-reset", "suspension" or "permanent-ban".
  std::function<void(const presence::Occupant&, const std::string& kind)> moderate;
};

// What a personal mute lets through of one person's "reactions" or "messages".
struct MuteAllowance {
  bool inRoom = true;              // marks and bubbles
  bool inRoomConversation = true;  // Lately and the room feed
  bool drawsAttention = true;      // cues and the unseen dot
};

// The person card's neighbour's operations on what the room shows of someone, for the mute,
// block and moderation neighbours (set by the person card's neighbour).
struct PeopleShown {
  std::function<void(const std::string&personId)> clearGestures, clearSpeech;
  // Out of the room view at once: card closed, gestures, speech and Lately entries gone.
  std::function<void(const std::string& personId)> removeAtOnce;
  // Lately keeps only what passes; attention only what draws it (personId, is a message).
  std::function<void(std::function<bool(const std::string&, bool)> shown,
                     std::function<bool(const std::string&, bool)> attention)>
      filterLately;
};

// What the view lends its neighbours; everything here outlives them.
struct RoomContext {
  Platform& platform;
  NodeId root;  // the stage element
  std::string placeId;
  const RoomManifest& manifest;
  const std::vector<Seat>& seats;
  presence::PresenceClient* presence;  // none in preview mode
  UpdateReadiness* readiness;
  Stage& stage;
  RoomCamera& camera;
  OccupantLayer* occupants;            // from order 5 on
  intentions::IntentionsStore* plans;  // from order 19 on
  SeatSlots* slots;                    // from order 20 on
  const SeatedSession& session;
  std::function<std::string()> ownId;
  std::function<double()> serverNow;
  std::optional<Json> anima;        // the parsed "anima.json", when it loaded
  std::optional<double> fixedTime;  // design preview: ambient and environment time frozen
  // Asks the view to refresh what the empty seats and the session show.
  std::function<void()> refresh;
  // The leave flow (close what is open, then confirm), for the top bar's exit button.
  std::function<void()> leave;
  // Move mode from the own card: "choosing" until a seat is picked.
  std::function<void()> startMove;
  // Lately, between the person card's neighbour (which sets toggleLately) and the top bar (which
  // sets showLatelyDot): the bar's button opens or closes the panel under itself; the dot shows
  // whether anything is unseen.
  std::function<void(NodeId button)> toggleLately;
  std::function<void(bool unseen)> showLatelyDot;
  // Set by the top bar: its sound button (the sound panel's anchor), its muted glyph, and a place
  // for another part's button before its leave button (the returned operation takes it out).
  std::function<NodeId()> soundAnchor;
  std::function<void(bool muted)> showSoundMuted;
  std::function<std::function<void()>(NodeId button)> insertBarAction;
  // The own card's "room" action: the conversations' neighbour opens the room chat with its
  // composer focused.
  std::function<void()> openRoomChat;
  // A speech bubble was opened: the conversations' neighbour shows the room conversation at that
  // message; without it the person card's neighbour opens Lately there.
  std::function<void(const std::string& messageId)> openRoomMessage;
  PersonActions personActions;
  std::function<MuteAllowance(const std::string& personId, const std::string& what)> muteOf;
  PeopleShown peopleShown;
  // The room's cues ("settle", "message", "forYou"), for the neighbours that decide when one is due.
  RoomCues* cues = nullptr;
  // The conversation window (a room with a conversation rail), between its neighbour (which sets
  // toggleConversations) and the top bar (which sets the show operations): the bar's button
  // turns conversations on and off and shows whether they are on, possible (seated) and open.
  bool conversationRail = false;
  std::function<void()> toggleConversations;
  std::function<void(bool on)> showConversationsOn;
  std::function<void(bool present)> showConversationsPresent;
  std::function<void(bool open)> showConversationsOpen;
  // Set by the shared screen's parts (empty without them): what a person watches, as the room
  // offers it (none while the user is not seated), and tuning in to it (false when nothing
  // could be joined). The person card's watching offer uses both.
  std::function<std::optional<presence::Watching>(const std::string& personId)> watchingOffer = {};
  std::function<bool(const std::string& personId)> tuneIn = {};
};

// Every room event, as the view has applied it; a neighbour overrides what it needs.
class RoomNeighbour {
 public:
  virtual ~RoomNeighbour() = default;
  // The gesture and move cooldowns a welcome carries; told just before welcomed().
  virtual void cooldownsRestored(const presence::Cooldowns&) {}
  virtual void welcomed(const std::vector<presence::Occupant>& /*occupants*/, const std::vector<std::string>& /*gone*/,
                        double /*serverTime*/) {}
  virtual void sat(const presence::Occupant&) {}
  virtual void updated(const presence::Occupant&) {}
  virtual void left(const std::string& /*id*/, const std::optional<std::string>& /*reason*/) {}
  virtual void moved(const std::string& /*id*/, const std::string& /*seatId*/) {}
  // The user's move was refused until then: the own card opens pinned and shows the wait.
  virtual void moveThrottled(double /*until*/) {}
  virtual void activity(const std::string& /*id*/, const Activity&) {}
  virtual void presence(const std::string& /*id*/, PresenceState) {}
  virtual void watching(const std::string& /*id*/, const std::optional<presence::Watching>&) {}
  virtual void doorway(const std::vector<presence::DoorwayPerson>&) {}
  virtual void reacted(const presence::incoming::Reacted&) {}
  virtual void reactThrottled(const std::optional<std::string>& /*to*/, const std::string& /*kind*/,
                              presence::TimeWindow) {}
  virtual void roomMessage(const presence::incoming::RoomMessage&) {}
  virtual void roomMessageThrottled(presence::TimeWindow) {}
  virtual void roomMessageRejected(const std::string& /*reason*/) {}
  virtual void conversationsChanged() {}
  // The user sat (true) or stood (false); the seated session's generation has moved on.
  virtual void seatedChanged(bool /*seated*/) {}
  // The seat state was refreshed: the user's own occupant, if seated.
  virtual void refreshed(const presence::Occupant* /*self*/) {}
  // Before a dialog of the room's own opens (leaving): close cards, panels and private dialogs.
  virtual void closeOverlays() {}
  // The environment may start (seated, idle); called at most once.
  virtual void startEnvironment() {}
  // The ambient layer may start (two frames and an idle moment after composing).
  virtual void startAmbient() {}
};

// What the top bar must offer the room beyond its own buttons.
class RoomTopBar : public RoomNeighbour {
 public:
  enum class MovePrompt { Choosing, Pending };
  virtual void showMovePrompt(MovePrompt prompt, std::function<void()> cancel) = 0;
  virtual void clearMovePrompt() = 0;
};

// What the session popover must offer the room.
class RoomSessionPopover : public RoomNeighbour {
 public:
  // Turns the intentions typed at the seat question into the activity to sit with.
  virtual Activity beginIntentions(const Activity& activity, const std::optional<intentions::Outline>& outline) = 0;
};

using NeighbourFactory = std::function<std::unique_ptr<RoomNeighbour>(RoomContext&)>;

// The factories, in creation order. Order 1, 2, 5, 19 and 20 (stage, camera, occupants,
// intentions store, seat slots) are the view's own.
struct RoomParts {
  NeighbourFactory environment;                                     // 3: environment renderer
  NeighbourFactory ambient;                                         // 4: ambient layer
  NeighbourFactory personCard;                                      // 6
  std::function<std::unique_ptr<RoomTopBar>(RoomContext&)> topBar;  // 7
  NeighbourFactory roomActivity;                                    // 8: the speech / reactions preference
  NeighbourFactory music;                                           // 9: only when the manifest has music
  NeighbourFactory soundPanel;                                      // 10
  RoomCues::Play playCue;          // 11: the sound player, through which RoomCues plays
  NeighbourFactory watchFollower;  // 12
  NeighbourFactory screen;         // 13
  NeighbourFactory gestures;       // 14
  NeighbourFactory lately;         // 15
  NeighbourFactory mutes;          // 16
  NeighbourFactory speech;         // 17
  NeighbourFactory doorway;        // 18
  NeighbourFactory composer;       // 21: room composer draft and conversation wiring
  NeighbourFactory conversation;   // 22: only with the conversation rail
  std::function<std::unique_ptr<RoomSessionPopover>(RoomContext&)> sessionPopover;  // 23
};

}  // namespace lanternby::room
