/*
 * Holds the contact list of a seated session and makes the conversation calls whose answers change
 * it. Each reply checks that this object is still alive and, before using any data, that the
 * session captured at the call is still current, so an answer meant for an earlier seat cannot
 * alter the list. Loads also carry a counter, which lets only the newest one land.
 */
#include "room_contacts.h"

#include <algorithm>

namespace lanternby::social {

RoomContacts::RoomContacts(Scheduler& scheduler, ConversationsApi* conversations, const SeatedSession& session,
                           Changed changed)
    : m_conversations(conversations), m_session(session), m_changed(std::move(changed)), m_timers(scheduler) {}

const Contact* RoomContacts::find(const std::string& id) const {
  auto it = std::find_if(m_contacts.begin(), m_contacts.end(), [&](const Contact& c) { return c.id == id; });
  return it == m_contacts.end() ? nullptr : &*it;
}

Contact* RoomContacts::findMutable(const std::string& id) { return const_cast<Contact*>(find(id)); }

void RoomContacts::load() {
  auto generation = m_session.capture();
  if (!m_conversations || !generation) return;
  // With loads 4 and 5 under way, the reply to 4 is dropped even if it arrives last.
  std::uint64_t load = ++m_loadGeneration;
  m_conversations->list([this, alive = m_liveness.token(), load, generation](Result<ContactList> list) {
    if (!alive.isAlive() || load != m_loadGeneration || !m_session.isCurrent(generation)) return;
    if (!list) return;  // a failed load keeps what is shown; the next change refreshes it
    m_contacts = std::move(list->contacts);
    changed();
  });
}

void RoomContacts::scheduleRefresh() {
  // Each call restarts the wait, so a burst of changes ends in one load.
  m_timers.cancel(m_refresh);
  m_refresh = m_timers.after(kContactsRefreshDebounceMs, [this] {
    m_refresh = 0;
    load();
  });
}

void RoomContacts::clear() {
  // Makes a load under way stale; its reply would otherwise refill the emptied list. Clearing the
  // timers also drops waiting mark-read retries.
  ++m_loadGeneration;
  m_timers.clear();
  m_refresh = 0;
  if (m_contacts.empty()) return;
  m_contacts.clear();
  changed();
}

// A new contact exists only here until the service returns one. The reference points into the
// vector, so use it before the list changes again.
const Contact& RoomContacts::findOrCreate(const PersonRef& person) {
  if (const Contact* known = find(person.id)) return *known;
  Contact contact;
  contact.id = person.id;
  contact.name = person.name;
  contact.avatarUrl = person.avatarUrl;
  m_contacts.push_back(std::move(contact));
  changed();
  return m_contacts.back();
}

// A known contact keeps its position and is overwritten whole; a new one goes to the end.
void RoomContacts::replace(const Contact& contact) {
  if (Contact* known = findMutable(contact.id))
    *known = contact;
  else
    m_contacts.push_back(contact);
  changed();
}

void RoomContacts::remove(const std::string& id) {
  auto it = std::find_if(m_contacts.begin(), m_contacts.end(), [&](const Contact& c) { return c.id == id; });
  if (it == m_contacts.end()) return;
  m_contacts.erase(it);
  changed();
}

void RoomContacts::directSeen(const std::string& id) {
  if (Contact* contact = findMutable(id)) contact->unread = false;
  if (m_conversations) markRead(id, 1, m_session.capture());
}

void RoomContacts::markRead(const std::string& id, int attempt, std::optional<std::uint64_t> generation) {
  m_conversations->markRead(id, [this, alive = m_liveness.token(), id, attempt, generation](Result<bool> done) {
    // The liveness check must come first, because the session check reads a member of this object.
    if (!alive.isAlive() || done.ok() || !m_session.isCurrent(generation)) return;
    if (attempt >= kMarkReadAttempts) return load();  // the service's unread state wins
    // The wait grows by one step per attempt: one step after the first failure, two after the
    // second. The same session is passed on, so a change of seat ends the chain.
    m_timers.after(kMarkReadRetryStepMs * attempt, [this, id, attempt, generation] {
      if (m_session.isCurrent(generation)) markRead(id, attempt + 1, generation);
    });
  });
}

void RoomContacts::sendDirect(const std::string& id, const std::string& text,
                              std::function<void(DirectSendOutcome)> done) {
  auto generation = m_session.capture();
  if (!generation || !m_conversations) return done({false, kTakeASeatToConverse, std::nullopt});
  m_conversations->send(id, text, [this, alive = m_liveness.token(), generation, done](Result<Contact> sent) {
    if (!alive.isAlive()) return;
    if (!sent) return done({false, sendRefusalStatus(sent.error().code), std::nullopt});
    if (!m_session.isCurrent(generation)) return done({false, kTakeASeatToConverse, std::nullopt});
    replace(*sent);
    done({true, "", *sent});
  });
}

void RoomContacts::loadEarlier(const std::string& id, const std::optional<std::string>& before,
                               std::function<void(Result<MessagePage>)> done) {
  auto generation = m_session.capture();
  if (!generation || !m_conversations) return done(MessagePage{});
  m_conversations->history(id, before, [this, alive = m_liveness.token(), generation, done](Result<MessagePage> page) {
    if (!alive.isAlive()) return;
    // A page from an earlier seat becomes an empty one, while a failure is passed on whatever the
    // session.
    if (page && !m_session.isCurrent(generation)) return done(MessagePage{});
    done(std::move(page));  // a failure lets the window offer another try
  });
}

// done runs only after a successful answer in the same session. An unknown contact, a failure or a
// changed seat ends silently, so a caller must not wait on it.
void RoomContacts::answer(const std::string& id, RequestAnswer answer,
                          std::function<void(std::optional<Contact>)> done) {
  auto generation = m_session.capture();
  if (!generation || !m_conversations || !find(id)) return;
  m_conversations->answer(
      id, answer,
      [this, alive = m_liveness.token(), generation, id, answer, done](Result<std::optional<Contact>> answered) {
        if (!alive.isAlive() || !answered || !m_session.isCurrent(generation)) return;
        // Blocking removes the contact even if the service still returns one.
        if (answer == RequestAnswer::Block || !answered->has_value()) {
          remove(id);
          return done(std::nullopt);
        }
        replace(**answered);
        done(**answered);
      });
}

}  // namespace lanternby::social
