// RoomConversations: what a room view needs to let people speak to the room and to each other.
// It joins the room's speech rules (RoomSpeech), the user's private conversations (RoomContacts)
// and the ConversationWindow, and takes the room's presence events for them. The room view
// creates one per room, forwards the events named below, and tells it when the user sits and
// stands; everything it creates goes with it.
//
//   RoomConversations talk(platform, readiness, {.placeId = place.id, .roomName = manifest.name, ...});
//   handlers.roomMessage = [&](const auto& message) { talk.roomMessage(message); };
//   talk.seated();  // on you-sat and on a welcome that seats the user
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversation_window.h"
#include "conversations_api.h"
#include "room_contacts.h"
#include "room_speech.h"
#include "seated_session.h"
#include "interface/core/presence/server_messages.h"

namespace lanternby::social {

inline constexpr std::size_t kRoomFeedLimit = 100;

struct RoomConversationsOptions {
  std::string placeId;
  std::string roomName;
  std::string roomImageUrl;
  // The service's conversations; null in previews, where nothing is loaded.
  ConversationsApi* conversations = nullptr;
  // Hands a room message to the presence channel (false: it could not be sent). Empty in
  // previews: the message is delivered locally at once.
  std::function<bool(const std::string& text)> sendToRoom;
  std::function<double()> now;  // service time
  // The occupant of the room with that person id, if there is one.
  std::function<std::optional<PersonRef>(const std::string& personId)> occupant;
  // Everyone else sitting in the room.
  std::function<std::vector<PersonRef>()> others;
  // Speech near the sender's disc; `fromSomeoneElse` is false for the user's own words.
  std::function<void(const RoomFeedEntry& entry, bool fromSomeoneElse)> showSpeech;
  // Someone else's words arrived (the room's "message" cue).
  std::function<void(const std::string& senderId)> playMessageCue;
  // The top bar's conversation state.
  std::function<void(bool)> onOpenChange, onUnreadChange, onEnabledChange, onAvailableChange;
};

class RoomConversations {
 public:
  RoomConversations(Platform& platform, UpdateReadiness& readiness, RoomConversationsOptions options);
  ~RoomConversations();
  RoomConversations(const RoomConversations&) = delete;
  RoomConversations& operator=(const RoomConversations&) = delete;

  // --- the user's seat ---
  void setSelf(const PersonRef& self);
  void seated();
  void stood();
  bool isSeated() const { return m_session.isSeated(); }

  // --- presence events ---
  void roomMessage(const presence::incoming::RoomMessage& message);
  void roomMessageThrottled(double until);
  void roomMessageRejected(const std::string& reason);
  void conversationsChanged() { m_contacts.scheduleRefresh(); }
  // Someone left: their speech stays in the feed, but a removed person's words go.
  void forget(const std::string& personId);

  // --- from the room's cards and bars ---
  void startDirect(const std::string& personId);
  // The room conversation, brought out of its corner (the own card's "room", a speech bubble).
  void openRoom(bool focusComposer);
  void openMessage(const std::string& messageId);
  void toggle() {
    if (m_session.isSeated()) m_window->toggle();
  }
  void collapse() { m_window->collapse(false); }

  ConversationWindow& window() { return *m_window; }
  const RoomSpeech& speech() const { return m_speech; }
  const std::deque<RoomFeedEntry>& feed() const { return m_feed; }

 private:
  void deliver(const RoomFeedEntry& entry);
  SendOutcome send(const std::string& text);
  void answer(const std::string& contactId, const std::string& answer);
  void showStatus();

  Platform& m_platform;
  RoomConversationsOptions m_options;
  ui::Timers m_timers;
  PersonRef m_self;
  SeatedSession m_session;
  RoomSpeech m_speech;
  RoomContacts m_contacts;
  std::deque<RoomFeedEntry> m_feed;
  std::optional<std::string> m_firstUnseen;
  std::unique_ptr<ConversationWindow> m_window;
};

}  // namespace lanternby::social
