/*
 * Turns the host's numbered payloads into ordered calls of the message handler. The constructor
 * registers one callback with the bridge; receive() parses what it brings, stores it by number and
 * drains the map from the front until a gap. Reaching the end number, or destruction before that,
 * gives the callback back.
 */
#include "host_channel.h"

#include "common/host_wire.h"

namespace lanternby {

// The bridge is kept by reference and used again on destruction, so it must outlive the channel.
HostChannel::HostChannel(HostBridge& bridge, std::function<void(const Json&)> onMessage, std::function<void()> onEnd)
    : m_bridge(bridge), m_onMessage(std::move(onMessage)), m_onEnd(std::move(onEnd)) {
  m_callback = m_bridge.registerCallback([this](std::string_view payload) { receive(payload); });
}

HostChannel::~HostChannel() {
  if (!m_ended) m_bridge.unregisterCallback(m_callback);
}

std::string HostChannel::argument() const { return host_wire::kChannelPrefix + std::to_string(m_callback); }

void HostChannel::receive(std::string_view payloadJson) {
  if (m_ended) return;
  std::optional<Json> payload = parseJson(payloadJson);
  if (!payload || !payload->is_object()) return;
  auto index = payload->find("index");
  if (index == payload->end() || !index->is_number_unsigned()) return;
  std::uint64_t number = index->get<std::uint64_t>();

  if (jsonIsTrue(*payload, "end")) {
    m_endAt = number;
  } else if (number >= m_next && !m_held.contains(number)) {
    auto message = payload->find("message");
    m_held.emplace(number, message == payload->end() ? Json() : std::move(*message));
  }

  // Taken before any handler runs, as m_liveness itself may be gone afterwards.
  Liveness::Token alive = m_liveness.token();
  // With m_next at 0, messages 1 and 2 stay held; once 0 arrives the loop hands over 0, 1 and 2
  // and leaves m_next at 3.
  while (!m_held.empty() && m_held.begin()->first == m_next) {
    Json message = std::move(m_held.begin()->second);
    m_held.erase(m_held.begin());
    ++m_next;
    m_onMessage(message);
    if (!alive.isAlive()) return;  // the handler destroyed the channel
  }
  if (m_endAt && m_next >= *m_endAt) finish();
}

void HostChannel::finish() {
  m_ended = true;
  m_held.clear();
  m_bridge.unregisterCallback(m_callback);
  if (m_onEnd) m_onEnd();
}

}  // namespace lanternby
