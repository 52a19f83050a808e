/*
 * Turns the callbacks of a PresenceSocket into blocking calls. The callbacks only fill the inbox
 * and set flags, and each method drives the client's own loop until the flag or frame it needs is
 * there or its time is up. Nothing is received between calls, because the loop stands still then.
 */
#include "service/bots/presence_client.h"

namespace lanternby::bots {

std::unique_ptr<PresenceClient> PresenceClient::open(const std::string& host, int port,
                                                     std::chrono::milliseconds timeout) {
  std::unique_ptr<PresenceClient> client(new PresenceClient());
  // The callbacks keep this plain pointer; it stays valid when the unique_ptr is handed to the
  // caller.
  PresenceClient* self = client.get();
  self->m_socket = PresenceSocket::connect(
      self->m_loop, host, port,
      {[self] { self->m_open = true; }, [self](const std::string& text) { self->m_inbox.push_back(text); },
       [self](int code, const std::string&) {
         self->m_closed = true;
         self->m_closeCode = code;
       }});
  if (!self->m_loop.runUntil([self] { return self->m_open || self->m_closed; }, timeout) || !self->m_open)
    return nullptr;
  return client;
}

PresenceClient::~PresenceClient() {
  if (m_socket) {
    m_socket->detach();
    m_socket->close();
    // Let the close frame go out.
    m_loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
  }
}

void PresenceClient::send(const std::string& text) {
  m_socket->send(text);
  // Written before returning, so what the test does next happens after it.
  m_loop.runUntil([this] { return m_socket->queued() == 0 || m_closed; }, std::chrono::seconds(5));
}

std::optional<std::string> PresenceClient::next(std::chrono::milliseconds timeout) {
  m_loop.runUntil([this] { return !m_inbox.empty() || m_closed; }, timeout);
  // Frames received before a close are still handed out; nothing is returned only once the inbox
  // is empty.
  if (m_inbox.empty()) return std::nullopt;
  std::string text = std::move(m_inbox.front());
  m_inbox.pop_front();
  return text;
}

bool PresenceClient::waitClosed(std::chrono::milliseconds timeout) {
  return m_loop.runUntil([this] { return m_closed; }, timeout);
}

void PresenceClient::close() {
  m_socket->close();
  m_loop.runUntil([this] { return m_closed; }, std::chrono::milliseconds(2000));
}

}  // namespace lanternby::bots
