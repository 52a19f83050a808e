/*
 * Carries a room message from the composer to the channel and holds it as the draft until an
 * answer comes. send() stores the trimmed text, checks it and marks one send as pending. An own
 * echo then spends the draft, while a throttle or a rejection ends the wait and leaves the words
 * for another try.
 */
#include "room_speech.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"

namespace lanternby::social {

std::string readyInStatus(double until, double now) {
  double seconds = std::max(1.0, std::ceil((until - now) / 1000));
  return "Ready in " + std::to_string(static_cast<long long>(seconds)) + "s";
}

std::string rejectionStatus(const std::string& reason) {
  return reason == "moderator-muted" ? kRoomMessagesUnavailable : kKeepItShort;
}

RoomSpeech::RoomSpeech(UpdateReadiness& readiness, RoomDraftMemory draft, Hooks hooks)
    : m_draft(readiness, std::move(draft)), m_hooks(std::move(hooks)) {}

SendOutcome RoomSpeech::send(std::string_view text) {
  std::string message = text::firstCodePoints(text::trim(text), kRoomMessageLimit);
  // Written before the checks, so a refusal for standing keeps the words.
  m_draft.write(message);
  if (message.empty()) return {false, kWriteSomethingFirst};
  if (!m_hooks.seated || !m_hooks.seated()) {
    m_status = kTakeASeatToSpeak;
    return {false, m_status};
  }
  if (m_sending) return {false, kSending};
  m_status.clear();
  // Set before the hooks run, so an echo that arrives inside the call finds a send pending.
  m_sending = true;
  if (!m_hooks.roomMessage) {
    if (m_hooks.localEcho) m_hooks.localEcho(message);
    return {true, ""};
  }
  if (m_hooks.roomMessage(message)) return {true, ""};
  m_sending = false;
  m_status = kRoomReconnecting;
  return {false, m_status};
}

bool RoomSpeech::ownMessageArrived() {
  // With no send pending, the echo must not clear a draft that is still being written.
  if (!m_sending) return false;
  m_sending = false;
  m_draft.sent();
  m_status.clear();
  return true;
}

void RoomSpeech::throttled(double until, double now) {
  m_sending = false;
  m_status = readyInStatus(until, now);
}

void RoomSpeech::rejected(const std::string& reason) {
  m_sending = false;
  m_status = rejectionStatus(reason);
}

void RoomSpeech::stood() {
  m_sending = false;
  m_status.clear();
}

void RoomSpeech::cancel() {
  m_sending = false;
  m_status.clear();
  m_draft.close(true);
}

void RoomSpeech::dismiss() {
  m_sending = false;
  m_status.clear();
  m_draft.close(false);
}

}  // namespace lanternby::social
