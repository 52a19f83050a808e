// RoomSocial: the room's social layer in one piece — the person card, gesture marks, speech
// bubbles, the room-activity preference, Lately and the cooldown book — with the rules that tie
// them to the presence channel: which card opens and what it offers, sending and receiving
// gestures with their cooldowns, room messages as bubbles and Lately entries, and what a welcome,
// a departure or standing up clears. The room view creates one, mounts it over the stage and
// forwards its presence events; everything else it reaches through RoomSocialHost.
//
//   RoomSocial social(platform, readiness, host);
//   social.mount(stage);
//   handlers.reacted = [&](auto& reaction) { social.reacted(reaction); };
//   people.onPersonClick([&](auto& who) { social.openCard(who, /*pinned=*/true); });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gesture_marks.h"
#include "gestures.h"
#include "interface/core/presence/server_messages.h"
#include "interface/core/ui/region.h"
#include "lately_store.h"
#include "person_card.h"
#include "room_activity.h"
#include "speech_bubbles.h"

namespace lanternby::social {

// What a personal mute allows for one person (the mute rules fill it; everything by default).
struct MuteVerdict {
  bool inRoom = true;
  bool inRoomConversation = true;
  bool drawsAttention = true;
};

struct RoomSocialHost {
  // The presence client's: send a gesture (false: nothing went out), the service clock, the
  // account. Without react the room is a local preview and gestures take effect at once.
  std::function<bool(const std::optional<std::string>& to, const std::string& kind)> react = {};
  std::function<double()> serverNow = {};
  std::string accountId;  // empty: Lately is not kept across reloads
  std::string roomId;
  // The room view's people.
  std::function<std::string()> ownId = {};
  std::function<bool()> seated = {};
  std::function<std::optional<presence::Occupant>(const std::string& personId)> occupant = {};
  std::function<std::optional<CardAnchor>(const std::string& personId)> cardAnchor = {};
  RoomPeople people = {};
  // Optional neighbours.
  std::function<void(const std::string& personId)> focusSeat = {};
  std::function<void(const presence::Occupant& person)> viewProfile = {};
  // The card's "···" menu for someone else; offered only with mute.
  std::function<void(const presence::Occupant&person)> mute = {}, block = {}, report = {};
  std::function<bool(const std::string& personId)> isMuted = {};
  std::function<bool()> canModerate = {};
  std::function<void(const presence::Occupant& person, const std::string& kind)> moderate = {};
  // The tune-in offer of what the person watches, when the screen can follow it.
  std::function<std::optional<CardWatching>(const presence::Occupant& person)> watchingOffer = {};
  std::function<void()> openRoomChat = {};
  std::function<void()> startMove = {};
  std::function<void(const presence::incoming::Reacted&)> playReactionCue = {};
  std::function<MuteVerdict(const std::string& personId, const std::string& what)> mutes =
      {};  // "reactions", "messages"
  LatelyActions latelyActions = {};
  // A bubble was opened; nothing (or false) opens Lately at that message instead.
  std::function<bool(const std::string& messageId)> openMessage = {};
  std::function<void(bool unseen)> latelyChanged = {};
};

class RoomSocial {
 public:
  RoomSocial(Platform& platform, UpdateReadiness* readiness, RoomSocialHost host);
  ~RoomSocial();
  RoomSocial(const RoomSocial&) = delete;
  RoomSocial& operator=(const RoomSocial&) = delete;

  // Puts the card, the marks and the bubbles over the stage.
  void mount(ui::Element stage);

  // --- presence events ---
  void welcome(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>& departed,
               const presence::Cooldowns& cooldowns);
  void youSat(const presence::Occupant& you);
  void left(const std::string& personId, const std::optional<std::string>& reason);
  void presenceChanged();
  void reacted(const presence::incoming::Reacted& reaction);
  void reactThrottled(const std::optional<std::string>& to, const std::string& kind, presence::CooldownWindow window);
  void roomMessage(const presence::incoming::RoomMessage& message);
  void watching(const std::string& personId, std::optional<CardWatching> entry);

  // --- the person card ---
  void pointAt(const presence::Occupant& person);  // pointer or focus on a seated person
  void pointAway(const presence::Occupant& person);
  void openCard(const presence::Occupant& person, bool pinned);
  void closeCard() { m_card->close(); }
  // A click in the room outside a card or a seat.
  void clickedOutside() {
    if (m_card->pinned()) m_card->close();
  }

  // --- the user's own gestures ---
  void sendGesture(const std::string& personId, const std::string& kind);
  void sayHi();
  // Sends "bye" to the room; whether it went out.
  bool sayBye();
  void setMoveCooldown(std::optional<presence::CooldownWindow> window) { m_cooldowns.setMove(window); }

  // --- Lately ---
  void toggleLatelyPanel(ui::Element button);
  bool latelyPanelOpen() const { return static_cast<bool>(m_latelyPanel); }
  void closeLatelyPanel();

  void reposition();
  // Someone blocked, reported or removed: their card, marks, bubble and Lately entries go now.
  void removePerson(const std::string& personId);

  // The host's operations may be filled in later (neighbours created after this one).
  RoomSocialHost& host() { return m_host; }
  PersonCard& card() { return *m_card; }
  GestureMarks& marks() { return *m_marks; }
  SpeechBubbles& speech() { return *m_speech; }
  LatelyStore& lately() { return *m_lately; }
  GestureCooldowns& cooldowns() { return m_cooldowns; }
  RoomActivity roomActivity() const { return m_activity; }

 private:
  double now();
  bool seated();
  std::string ownId();
  MuteVerdict verdict(const std::string& personId, const std::string& what);
  std::vector<CardGesture> gesturesFor(const presence::Occupant& person);
  std::vector<CardAction> ownActions();
  void showCard(const presence::Occupant& person, bool pinned);
  void forgetPerson(const std::string& personId);
  void latelyChanged();
  void rerenderLatelyPanel(const std::optional<std::string>& focusId);

  Platform& m_platform;
  RoomSocialHost m_host;
  RoomActivity m_activity;
  GestureCooldowns m_cooldowns;
  std::unique_ptr<PersonCard> m_card;
  std::unique_ptr<GestureMarks> m_marks;
  std::unique_ptr<LatelyStore> m_lately;
  std::unique_ptr<SpeechBubbles> m_speech;
  ui::Element m_stage, m_latelyPanel, m_latelyButton;
  ui::Timers m_timers;
  Registration m_activityWatch;
  Registrations m_listeners;
  bool m_markingSeen = false;
};

}  // namespace lanternby::social
