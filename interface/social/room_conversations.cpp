/*
 * Routes speech between the room's presence channel, the composer and the private contacts. Typed
 * words go from the window to m_speech and on to the room; they reach the feed when they come back
 * through roomMessage, which filters, names and delivers incoming words. Contact changes flow from
 * m_contacts into the window, while the window's callbacks lead back into this object. m_session
 * is the shared record of the seat that both directions consult.
 */
#include "room_conversations.h"

#include <algorithm>

#include "interface/core/vocabulary/identity.h"

namespace lanternby::social {

// The initializers rely on member order: m_options is filled before m_speech reads the place id
// and m_contacts the service from it. The window comes last, in the body, as it needs the draft
// m_speech holds.
RoomConversations::RoomConversations(Platform& platform, UpdateReadiness& readiness, RoomConversationsOptions options)
    : m_platform(platform),
      m_options(std::move(options)),
      m_timers(platform.scheduler),
      m_speech(readiness, RoomDraftMemory(platform.storage, platform.clock, m_options.placeId),
               {.seated = [this] { return m_session.isSeated(); },
                .roomMessage = m_options.sendToRoom,
                .localEcho =
                    [this](const std::string& text) {
                      presence::incoming::RoomMessage echo;
                      echo.id = randomUuid(m_platform.random);
                      // roomMessage knows the user's own words by this id, so setSelf must come
                      // before the first local send; with an empty id the echo would not count as
                      // the user's.
                      echo.fromId = m_self.id;
                      echo.from = m_self.name;
                      echo.fromAvatarUrl = m_self.avatarUrl;
                      echo.text = text;
                      echo.at = m_options.now ? m_options.now() : m_platform.clock.nowMs();
                      // Delivered after the send returns, as the service's echo would be.
                      m_timers.after(0, [this, echo] { roomMessage(echo); });
                    }}),
      m_contacts(platform.scheduler, m_options.conversations, m_session, [this](const std::vector<Contact>& contacts) {
        // Null until the constructor's last step and again once the destructor has released the
        // window.
        if (m_window) m_window->setContacts(contacts);
      }) {
  ConversationWindowOptions window;
  window.roomName = m_options.roomName;
  window.roomImageUrl = m_options.roomImageUrl;
  window.initialRoomDraft = m_speech.state().draft;
  window.roomAvailable = false;
  window.roomFeed = [this] { return std::vector<RoomFeedEntry>(m_feed.begin(), m_feed.end()); };
  window.sendRoomMessage = [this](const std::string& text) { return send(text); };
  window.onRoomDraft = [this](const std::string& text) { m_speech.writeDraft(text); };
  window.onRoomComposerFocus = [this](bool focused) { m_speech.composerFocus(focused); };
  window.firstUnseenRoomMessage = [this] { return m_firstUnseen; };
  window.onRoomSeen = [this](bool) { m_firstUnseen.reset(); };
  window.onRequest = [this](const std::string& id, const std::string& what) { answer(id, what); };
  if (m_options.conversations) {
    window.sendDirectMessage = [this](const std::string& id, const std::string& text, auto done) {
      m_contacts.sendDirect(id, text, std::move(done));
    };
    window.onLoadEarlier = [this](const std::string& id, const std::optional<std::string>& before, auto done) {
      m_contacts.loadEarlier(id, before, std::move(done));
    };
  }
  window.onDirectSeen = [this](const std::string& id) { m_contacts.directSeen(id); };
  window.onStartDirect = [this](const std::string& id) { startDirect(id); };
  window.listPeople = [this] {
    return m_session.isSeated() && m_options.others ? m_options.others() : std::vector<PersonRef>{};
  };
  window.onOpenChange = m_options.onOpenChange;
  window.onUnreadChange = m_options.onUnreadChange;
  window.onEnabledChange = m_options.onEnabledChange;
  window.onAvailableChange = m_options.onAvailableChange;
  m_window = std::make_unique<ConversationWindow>(platform, std::move(window));
}

// The window would be destroyed first anyway, being the last member, but dismiss runs before the
// members go, so the reset has to be explicit.
RoomConversations::~RoomConversations() {
  m_window.reset();    // releases the composer's focus while the speech still listens
  m_speech.dismiss();  // keeps the unsent words for the next visit
}

void RoomConversations::setSelf(const PersonRef& self) {
  m_self = self;
  m_window->setSelf(self);
}

void RoomConversations::seated() {
  m_session.seated();
  // Goes through the 40 ms debounce, so a conversations change right after sitting restarts the
  // wait instead of causing a second load.
  m_contacts.scheduleRefresh();
  m_window->setRoomComposer({.available = true});
}

void RoomConversations::stood() {
  // The seat is given up first, so that whatever clear() sets off already finds the user standing.
  // The feed and its unseen marker stay.
  m_session.stood();
  m_contacts.clear();
  m_speech.stood();
  m_window->setRoomComposer({.pending = false, .status = "", .available = false});
}

SendOutcome RoomConversations::send(const std::string& text) { return m_speech.send(text); }

void RoomConversations::roomMessage(const presence::incoming::RoomMessage& message) {
  if (!m_session.isSeated()) return;
  bool mine = !m_self.id.empty() && message.fromId == m_self.id;
  std::optional<PersonRef> sender = m_options.occupant ? m_options.occupant(message.fromId) : std::nullopt;
  if (!mine && !sender) return;  // words from someone no longer here
  if (!mine && m_options.playMessageCue) m_options.playMessageCue(message.fromId);
  if (mine && m_speech.ownMessageArrived()) m_window->setRoomComposer({.draft = "", .pending = false, .status = ""});
  // The occupant's current name wins over the one in the message. For the picture it is the other
  // way round: the occupant's fills in when the message has none.
  RoomFeedEntry entry{message.id, message.fromId,       sender ? sender->name : message.from, message.text, mine,
                      message.at, message.fromAvatarUrl};
  if (!entry.avatarUrl && sender) entry.avatarUrl = sender->avatarUrl;
  deliver(entry);
  if (m_options.showSpeech) m_options.showSpeech(entry, !mine);
}

void RoomConversations::deliver(const RoomFeedEntry& entry) {
  m_feed.push_back(entry);
  // With 100 held, the new entry makes 101 and the oldest goes. A marker naming it is cleared,
  // since it would point at nothing in the feed.
  while (m_feed.size() > kRoomFeedLimit) {
    if (m_firstUnseen && m_feed.front().id == *m_firstUnseen) m_firstUnseen.reset();
    m_feed.pop_front();
  }
  if (!entry.mine && !m_firstUnseen) m_firstUnseen = entry.id;
  m_window->refreshRoomFeed(std::nullopt, !entry.mine);
  if (!entry.mine) m_window->setRoomUnread(true);
}

void RoomConversations::forget(const std::string& personId) {
  auto gone =
      std::remove_if(m_feed.begin(), m_feed.end(), [&](const RoomFeedEntry& e) { return e.fromId == personId; });
  if (gone == m_feed.end()) return;
  m_feed.erase(gone, m_feed.end());
  // The marker may name someone else's entry, which is still there, so it is looked up before
  // being cleared.
  if (m_firstUnseen &&
      std::none_of(m_feed.begin(), m_feed.end(), [&](const auto& e) { return e.id == *m_firstUnseen; }))
    m_firstUnseen.reset();
  m_window->refreshRoomFeed();
}

void RoomConversations::showStatus() {
  RoomComposerState state = m_speech.state();
  // No draft is passed, so the words stay in the composer to be sent again.
  m_window->setRoomComposer({.pending = false, .status = state.status});
  // toggle would close a window that is already open.
  if (!m_window->open()) m_window->toggle();
  m_window->openRoom(std::nullopt, true);
}

void RoomConversations::roomMessageThrottled(double until) {
  m_speech.throttled(until, m_options.now ? m_options.now() : m_platform.clock.nowMs());
  showStatus();
}

void RoomConversations::roomMessageRejected(const std::string& reason) {
  m_speech.rejected(reason);
  showStatus();
}

void RoomConversations::openRoom(bool focusComposer) {
  if (!m_window->open()) m_window->toggle();
  m_window->openRoom(std::nullopt, focusComposer);
}

void RoomConversations::openMessage(const std::string& messageId) {
  if (!m_window->open()) m_window->toggle();
  m_window->openRoom(messageId, false);
}

void RoomConversations::startDirect(const std::string& personId) {
  if (!m_session.isSeated()) return;
  // A known contact opens even if that person has left the room; a new one needs an occupant to
  // take the name from. It is created before openDirect so that the window has been given it.
  if (!m_contacts.find(personId)) {
    std::optional<PersonRef> person = m_options.occupant ? m_options.occupant(personId) : std::nullopt;
    if (!person) return;
    m_contacts.findOrCreate(*person);
  }
  if (!m_window->open()) m_window->toggle();
  m_window->openDirect(personId, true);
}

void RoomConversations::answer(const std::string& contactId, const std::string& what) {
  if (!m_session.isSeated() || !m_contacts.find(contactId)) return;
  // Words other than "accept" and "block" count as Ignore.
  RequestAnswer answer = what == "accept"  ? RequestAnswer::Accept
                         : what == "block" ? RequestAnswer::Block
                                           : RequestAnswer::Ignore;
  // Runs when the service replies, so the id is captured by value. No contact, as after a block,
  // leads back to the room; a failed reply does not run this and the window stays as it was.
  m_contacts.answer(contactId, answer, [this, contactId](std::optional<Contact> contact) {
    if (contact)
      m_window->openDirect(contactId);
    else
      m_window->openRoom();
  });
}

}  // namespace lanternby::social
