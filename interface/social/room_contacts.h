// RoomContacts: the user's private conversations while seated in a room. It loads them from the
// service (debounced refreshes on every "conversations-changed"), makes contacts for people the
// user starts writing to, and carries out sends, earlier pages, reads and request answers,
// dropping every result that arrives after the user stood up or the room went away.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversations_api.h"
#include "room_speech.h"
#include "seated_session.h"
#include "interface/core/ui/timers.h"

namespace lanternby::social {

inline constexpr double kContactsRefreshDebounceMs = 40;
inline constexpr double kMarkReadRetryStepMs = 600;
inline constexpr int kMarkReadAttempts = 3;
inline constexpr char kTakeASeatToConverse[] = "Take a seat to start a conversation.";

struct PersonRef {
  std::string id;
  std::string name;
  std::optional<std::string> avatarUrl;
};

struct DirectSendOutcome {
  bool accepted = false;
  std::string status;
  std::optional<Contact> contact;
};

class RoomContacts {
 public:
  using Changed = std::function<void(const std::vector<Contact>&)>;

  // `conversations` may be null (previews): then nothing is loaded. Both borrowed.
  RoomContacts(Scheduler& scheduler, ConversationsApi* conversations, const SeatedSession& session, Changed changed);
  RoomContacts(const RoomContacts&) = delete;
  RoomContacts& operator=(const RoomContacts&) = delete;

  const std::vector<Contact>& contacts() const { return m_contacts; }
  const Contact* find(const std::string& id) const;

  void load();
  void scheduleRefresh();
  // The user stood up: loads in flight are dropped and the list empties.
  void clear();

  const Contact& findOrCreate(const PersonRef& person);
  void replace(const Contact& contact);
  void remove(const std::string& id);

  void directSeen(const std::string& id);
  void sendDirect(const std::string& id, const std::string& text, std::function<void(DirectSendOutcome)> done);
  void loadEarlier(const std::string& id, const std::optional<std::string>& before,
                   std::function<void(Result<MessagePage>)> done);
  // Accept or ignore: the returned contact replaces the stored one (no contact removes it).
  // Block: the contact goes. `done` gets the contact to show, or none.
  void answer(const std::string& id, RequestAnswer answer, std::function<void(std::optional<Contact>)> done);

 private:
  void markRead(const std::string& id, int attempt, std::optional<std::uint64_t> generation);
  void changed() {
    if (m_changed) m_changed(m_contacts);
  }
  Contact* findMutable(const std::string& id);

  ConversationsApi* m_conversations;
  const SeatedSession& m_session;
  Changed m_changed;
  ui::Timers m_timers;
  ui::Timers::Key m_refresh = 0;
  std::uint64_t m_loadGeneration = 0;
  std::vector<Contact> m_contacts;
  Liveness m_liveness;
};

}  // namespace lanternby::social
