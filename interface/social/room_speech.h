// RoomSpeech: the room view's side of speaking to the whole room. It decides whether a message
// may go (and in which words it cannot), keeps the draft through RoomComposerDraft, and turns
// the presence channel's answers (the echo, a throttle, a rejection) into the composer's state.
// It knows nothing of the screen: the room view shows `state()` wherever its composer is.
//
//   RoomSpeech speech(platform, readiness, placeId, {.seated = ..., .roomMessage = ...});
//   auto outcome = speech.send(text);          // {accepted, status}
//   speech.echoed(mine);                       // on every room message from the channel
//   speech.throttled(until, serverNow);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "room_draft.h"
#include "interface/platform/platform.h"

namespace lanternby::social {

inline constexpr char kWriteSomethingFirst[] = "Write something first.";
inline constexpr char kTakeASeatToSpeak[] = "Take a seat before speaking to the room.";
inline constexpr char kSending[] = "Sending…";
inline constexpr char kRoomReconnecting[] = "The room is reconnecting. Your words are still here.";
inline constexpr char kRoomMessagesUnavailable[] = "Room messages are temporarily unavailable for this account.";
inline constexpr char kKeepItShort[] = "Keep it to 200 characters and try again.";

struct SendOutcome {
  bool accepted = false;
  std::string status;
  bool operator==(const SendOutcome&) const = default;
};

struct RoomComposerState {
  std::string draft;
  bool pending = false;  // handed to the channel, not yet echoed
  std::string status;
  bool operator==(const RoomComposerState&) const = default;
};

// "Ready in <n>s" for a throttle ending at `until` (service time).
std::string readyInStatus(double until, double now);
std::string rejectionStatus(const std::string& reason);

class RoomSpeech {
 public:
  struct Hooks {
    // The user is seated and has an own occupant in the room.
    std::function<bool()> seated;
    // Hands the text to the presence channel; false when it could not be sent. Empty in previews:
    // the message is then delivered at once through `localEcho`.
    std::function<bool(const std::string& text)> roomMessage;
    std::function<void(const std::string& text)> localEcho;
  };

  RoomSpeech(UpdateReadiness& readiness, RoomDraftMemory draft, Hooks hooks);

  SendOutcome send(std::string_view text);
  // The user's own message came back: the draft is spent. Returns whether a send was pending.
  bool ownMessageArrived();
  void throttled(double until, double now);
  void rejected(const std::string& reason);
  // Standing up drops what was on its way; the draft stays.
  void stood();

  // The composer's text changed (the inline composer or the conversation window).
  void writeDraft(std::string_view text) { m_draft.write(text); }
  void composerFocus(bool focused) { focused ? m_draft.open() : m_draft.close(false); }
  // Cancel: the composer closes and its words go.
  void cancel();
  // Escape: the composer closes and its words stay.
  void dismiss();

  RoomComposerState state() const { return {m_draft.draft(), m_sending, m_status}; }
  bool composerOpen() const { return m_draft.active(); }
  RoomComposerDraft& draft() { return m_draft; }

 private:
  RoomComposerDraft m_draft;
  Hooks m_hooks;
  bool m_sending = false;
  std::string m_status;
};

}  // namespace lanternby::social
