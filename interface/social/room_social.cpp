/*
 * Turns presence events and pointing into cards, marks, bubbles and Lately entries, and turns the
 * user's picks back into calls on the host. An incoming gesture or message is weighed against the
 * mute verdict, the user's seat and the activity preference, which decide separately what is
 * heard, drawn and remembered. Cooldowns live in one shared book: with a presence channel a sent
 * gesture is only pending until its echo in reacted, or the refusal in reactThrottled, sets the
 * window that later cards read. Host functions left empty switch their feature off or select a
 * local default.
 */
#include "room_social.h"

#include <algorithm>

#include "social_glyphs.h"

namespace lanternby::social {

using namespace gesture_timing;

namespace {

constexpr double kPanelMargin = 12;
constexpr double kPanelGap = 10;

}  // namespace

// The host is moved into m_host before the body runs, so everything below must read m_host and not
// the emptied parameter. The callbacks handed out here capture this, which is why the destructor
// has to detach them.
RoomSocial::RoomSocial(Platform& platform, UpdateReadiness* readiness, RoomSocialHost host)
    : m_platform(platform),
      m_host(std::move(host)),
      m_activity(readRoomActivity(platform.storage)),
      m_timers(platform.scheduler) {
  m_card = std::make_unique<PersonCard>(platform, readiness, [this] { return now(); });
  m_marks = std::make_unique<GestureMarks>(platform, m_host.people);
  // With no account id the persistence stays unset and Lately is created without a place to be
  // kept under.
  std::optional<LatelyPersistence> persistence;
  if (!m_host.accountId.empty()) persistence = LatelyPersistence{m_host.accountId, m_host.roomId};
  m_lately = std::make_unique<LatelyStore>(platform, m_host.latelyActions, persistence, readiness);
  m_lately->watch([this] { latelyChanged(); });
  m_speech = std::make_unique<SpeechBubbles>(platform, m_host.people, [this](const std::string& messageId) {
    if (m_host.openMessage && m_host.openMessage(messageId)) return;
    // Closing first makes the toggle below open the panel instead of shutting one that is already
    // up. The toggle still refuses when the user is not seated, hence the check before focusing
    // the message.
    closeLatelyPanel();
    toggleLatelyPanel(m_latelyButton);
    if (m_latelyPanel) rerenderLatelyPanel(messageId);
  });
  m_activityWatch = watchRoomActivity(platform.storage, [this](RoomActivity activity) {
    RoomActivity before = m_activity;
    m_activity = activity;
    // Only a switch from on to off clears what is on screen. Turning a preference on draws nothing
    // by itself; it lets the next event through.
    if (before.speech && !activity.speech) m_speech->clearAll();
    if (before.reactions && !activity.reactions) m_marks->clearAll();
  });
}

// The order matters. Listeners and the preference watch go first because they call into this
// object, the panel is closed while m_lately still exists to dismiss its actions, and the Lately
// watcher is detached before the parts are destroyed so that no late change reaches latelyChanged.
RoomSocial::~RoomSocial() {
  m_listeners.clear();
  m_activityWatch.reset();
  m_timers.clear();
  closeLatelyPanel();
  m_lately->watch(nullptr);
  m_speech.reset();
  m_lately.reset();
  m_marks.reset();
  m_card.reset();
}

void RoomSocial::mount(ui::Element stage) {
  m_stage = stage;
  m_speech->mount(stage);
  m_marks->mount(stage);
  m_card->mount(stage);
}

// Cooldown windows are measured on this clock, the service's when the host supplies one. The card
// gets the same clock, so its countdowns agree with the book.
double RoomSocial::now() { return m_host.serverNow ? m_host.serverNow() : m_platform.clock.nowMs(); }
bool RoomSocial::seated() { return m_host.seated && m_host.seated(); }
std::string RoomSocial::ownId() { return m_host.ownId ? m_host.ownId() : std::string(); }

MuteVerdict RoomSocial::verdict(const std::string& personId, const std::string& what) {
  // The user's own id is never muted, and without a mute rule the default verdict allows
  // everything.
  if (personId == ownId() || !m_host.mutes) return {};
  return m_host.mutes(personId, what);
}

// ---------------------------------------------------------------- presence events

void RoomSocial::welcome(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>& departed,
                         const presence::Cooldowns& cooldowns) {
  // A welcome restates the room, so the open card is dropped and the cooldown book is refilled
  // from what the service reports.
  m_card->close();
  m_cooldowns.restore(cooldowns.reactions);
  // A move window that has already run out is stored as none: with until at 5,000 and now at 6,000
  // the move is free again.
  if (cooldowns.move && cooldowns.move->until > now())
    m_cooldowns.setMove(cooldowns.move);
  else
    m_cooldowns.setMove(std::nullopt);
  for (const std::string& id : departed) {
    forgetPerson(id);
    m_lately->removeGesturesFrom(id);
  }
  // The visit starts at the user's own occupant entry. If the list has none, since stays empty and
  // Lately is told that no visit is running.
  std::optional<double> since;
  for (const presence::Occupant& occupant : occupants)
    if (occupant.you || occupant.id == ownId()) since = occupant.since;
  m_lately->beginVisit(since);
  m_speech->reposition();
}

void RoomSocial::youSat(const presence::Occupant& you) { m_lately->beginVisit(you.since); }

// Also used when the user merely stands up, with their own id and no reason; that ends the visit
// and clears the bubbles and the panel. For others an ordinary departure keeps their Lately
// entries, and only a ban or a block removes them.
void RoomSocial::left(const std::string& personId, const std::optional<std::string>& reason) {
  if (personId == ownId()) {
    m_lately->beginVisit(std::nullopt);
    m_card->close();
    m_speech->clearAll();
    closeLatelyPanel();
  }
  if (const presence::Occupant* shown = m_card->current(); shown && shown->id == personId) m_card->close();
  forgetPerson(personId);
  if (reason == "banned" || reason == "blocked") m_lately->removeFrom(personId);
}

void RoomSocial::forgetPerson(const std::string& personId) {
  m_cooldowns.forget(personId);
  m_marks->clearFor(personId);
  m_speech->clearFor(personId);
}

void RoomSocial::presenceChanged() { m_card->close(); }

void RoomSocial::reacted(const presence::incoming::Reacted& reaction) {
  std::string own = ownId();
  bool mine = !own.empty() && reaction.fromId == own;
  // Own gestures skip the mute rules, yet the cue below excludes them through mine, so the user
  // never hears themselves.
  MuteVerdict allowed = mine ? MuteVerdict{} : verdict(reaction.fromId, "reactions");
  bool forMe = reaction.to && *reaction.to == own;
  bool roomHello = !reaction.to && reaction.kind == "hello";

  // The cue is for what concerns a seated user: a gesture sent to them or a hello to the whole
  // room. A gesture from b to c makes no sound for a, though its mark may still fly.
  if (allowed.drawsAttention && seated() && !mine && (forMe || roomHello) && m_host.playReactionCue)
    m_host.playReactionCue(reaction);

  if (m_activity.reactions && allowed.inRoom && seated()) {
    // A mark flies only between two different people. A gesture to the room, or one aimed at its
    // own sender, is shown at the sender instead.
    if (reaction.to && *reaction.to != reaction.fromId)
      m_marks->fly(reaction.fromId, *reaction.to, reaction.kind, reaction.from);
    else
      m_marks->receive(reaction.fromId, reaction.kind, reaction.from, /*wide=*/true);
  }

  if (mine) {
    double t = now();
    // The service's window wins. Without one the cooldown starts now, with one length for a single
    // person and another for the whole room.
    presence::CooldownWindow window =
        reaction.cooldown.value_or(presence::CooldownWindow{t, t + (reaction.to ? kCooldownMs : kRoomCooldownMs)});
    if (!reaction.to) {
      m_cooldowns.setRoomGreeting(window);
      // The book keeps the window for cards opened later, while the card calls end the pending
      // state on the one open now. All of it happens before the card is closed.
      m_card->setActionPending("hello", false);
      m_card->setActionCooldown("hello", window);
    } else {
      m_cooldowns.set(*reaction.to, reaction.kind, window);
      m_card->setGesturePending(*reaction.to, reaction.kind, false);
      m_card->setGestureCooldown(*reaction.to, reaction.kind, window);
    }
    m_card->close();
    return;
  }
  if (reaction.to && !forMe) return;  // between two other people: not ours to remember
  if (!allowed.inRoomConversation) return;
  // Lately entries are stamped with the local platform clock, not with the service time used for
  // cooldowns.
  LatelyGesture entry{reaction.kind, reaction.from, forMe, m_platform.clock.nowMs(), 0, reaction.fromId};
  if (forMe) entry.avatarUrl = reaction.fromAvatarUrl;
  m_lately->add(entry, allowed.drawsAttention);
}

// A refusal ends the pending state just as the echo does, but draws no mark and leaves the card
// open so that the cooldown can be seen.
void RoomSocial::reactThrottled(const std::optional<std::string>& to, const std::string& kind,
                                presence::CooldownWindow window) {
  if (!to) {
    m_cooldowns.setRoomGreeting(window);
    m_card->setActionPending("hello", false);
    m_card->setActionCooldown("hello", window);
    return;
  }
  m_cooldowns.set(*to, kind, window);
  m_card->setGesturePending(*to, kind, false);
  m_card->setGestureCooldown(*to, kind, window);
}

void RoomSocial::roomMessage(const presence::incoming::RoomMessage& message) {
  bool mine = message.fromId == ownId();
  MuteVerdict allowed = mine ? MuteVerdict{} : verdict(message.fromId, "messages");
  // The user's own bubble appears whatever the preference or seat, and is not announced. Other
  // people's need the speech preference, a mute verdict that allows them in the room, and a seated
  // user.
  if (mine || (m_activity.speech && allowed.inRoom && seated())) m_speech->show(message, /*announce=*/!mine);
  if (!allowed.inRoomConversation) return;
  // The sender is copied as they are at this moment, because Lately acts on them later when they
  // may have left. Id and name come from the message even if the occupant is found, and an empty
  // seat becomes "unknown".
  presence::Occupant person;
  if (m_host.occupant)
    if (std::optional<presence::Occupant> found = m_host.occupant(message.fromId)) person = *found;
  person.id = message.fromId;
  person.name = message.from;
  if (person.seatId.empty()) person.seatId = "unknown";
  LatelyMessage entry{message.id, message.fromId, message.from,         message.text, mine, m_platform.clock.nowMs(),
                      0,          person,         message.fromAvatarUrl};
  m_lately->add(entry, allowed.drawsAttention);
}

void RoomSocial::watching(const std::string& personId, std::optional<CardWatching> entry) {
  // Someone who is not seated gets no tune-in offer, so the entry is withheld while the update
  // itself still goes through.
  m_card->updateWatching(personId, seated() ? std::move(entry) : std::nullopt);
}

// ---------------------------------------------------------------- the card

void RoomSocial::pointAt(const presence::Occupant& person) {
  m_speech->prioritize(person.id);
  // A card pinned on one person is not replaced by hovering over another. Hovering over the pinned
  // person shows the card afresh and keeps it pinned.
  if (m_card->pinned() && m_card->current() && m_card->current()->id != person.id) return;
  openCard(person, m_card->pinned() && m_card->current() && m_card->current()->id == person.id);
}

void RoomSocial::pointAway(const presence::Occupant&) {
  m_speech->prioritize(std::nullopt);
  m_card->hide();
}

void RoomSocial::openCard(const presence::Occupant& person, bool pinned) { showCard(person, pinned); }

std::vector<CardGesture> RoomSocial::gesturesFor(const presence::Occupant& person) {
  std::vector<CardGesture> gestures;
  // No gestures towards oneself, and none while standing.
  if (person.you || person.id == ownId() || !seated()) return gestures;
  double t = now();
  m_cooldowns.purge(t);
  for (std::string_view kind : kGestureOrder) {
    const GestureRow* row = gestureRow(kind);
    std::string id = person.id, k(kind);
    // The pick handler holds its own copies of id and kind, since it runs long after this loop has
    // ended.
    gestures.push_back({k, std::string(row->label), row->glyph, m_cooldowns.active(person.id, kind, t),
                        [this, id, k] { sendGesture(id, k); }});
  }
  return gestures;
}

std::vector<CardAction> RoomSocial::ownActions() {
  double t = now();
  std::vector<CardAction> actions;
  actions.push_back({.key = "message",
                     .label = "room",
                     .ariaLabel = "Open room chat",
                     .glyph = glyphs::kSpeechBubble,
                     .onPick = [this] {
                       if (m_host.openRoomChat) m_host.openRoomChat();
                     }});
  actions.push_back({.key = "hello",
                     .label = "say hi",
                     .ariaLabel = "Say hi to the room",
                     .glyph = gestureRow("hello")->glyph,
                     .hasCooldown = true,
                     .cooldown = m_cooldowns.roomGreeting(t),
                     .onPick = [this] { sayHi(); }});
  actions.push_back({.key = "move",
                     .label = "move",
                     .ariaLabel = "Move",
                     .glyph = glyphs::kSeat,
                     .hasCooldown = true,
                     .cooldown = m_cooldowns.move(t),
                     .onPick = [this] {
                       m_card->close();
                       if (m_host.startMove) m_host.startMove();
                     }});
  return actions;
}

void RoomSocial::showCard(const presence::Occupant& person, bool pinned) {
  std::optional<CardAnchor> anchor = m_host.cardAnchor ? m_host.cardAnchor(person.id) : std::nullopt;
  // Without a place on screen there is nothing to attach the card to, so the request is dropped
  // and any card already shown stays.
  if (!anchor) return;
  bool own = person.you || person.id == ownId();
  CardRequest request{.person = person, .anchor = *anchor, .pinned = pinned};
  request.person.you = own;
  if (own) {
    request.actions = ownActions();
  } else {
    request.gestures = gesturesFor(person);
    // The person's own bubble is passed as an area to avoid, so the card can keep from covering
    // it.
    request.avoid = m_speech->boundsFor(person.id);
    if (seated() && m_host.watchingOffer) request.watching = m_host.watchingOffer(person);
  }
  CardPersonOptions options;
  std::string id = person.id;
  options.restoreFocus = [this, id] {
    if (m_host.focusSeat) m_host.focusSeat(id);
  };
  presence::Occupant copy = person;
  // Wraps a host action so that the card closes before the action runs. An action the host has not
  // set gives an empty function, not a wrapper around nothing. The person is copied because the
  // reference passed in need not outlive this call.
  auto closingThen = [this, copy](const std::function<void(const presence::Occupant&)>& action) {
    std::function<void()> run;
    if (action)
      run = [this, copy, action] {
        // Closing the card drops its options, this very function among them: keep what it needs.
        presence::Occupant person = copy;
        std::function<void(const presence::Occupant&)> act = action;
        m_card->close();
        act(person);
      };
    return run;
  };
  options.onViewProfile = closingThen(m_host.viewProfile);
  if (!own) {
    options.muted = m_host.isMuted && m_host.isMuted(person.id);
    options.onMute = closingThen(m_host.mute);
    options.onBlock = closingThen(m_host.block);
    options.onReport = closingThen(m_host.report);
    // Moderation needs both the operation and the permission, asked anew each time a card is
    // shown.
    if (m_host.moderate && m_host.canModerate && m_host.canModerate()) {
      auto kind = [&](const char* name) {
        std::string k = name;
        return closingThen([this, k](const presence::Occupant& who) { m_host.moderate(who, k); });
      };
      options.moderation = CardModeration{kind("room-removal"), kind("message-mute"), kind("profile-reset"),
                                          kind("suspension"), kind("permanent-ban")};
    }
  }
  request.options = options;
  m_card->show(std::move(request));
}

// ---------------------------------------------------------------- the user's own gestures

void RoomSocial::sendGesture(const std::string& personId, const std::string& kind) {
  // With a channel the gesture is only marked pending; cooldown and mark wait for the echo. If
  // nothing went out, nothing changes. Without a channel the lines below apply the whole effect at
  // once.
  if (m_host.react) {
    if (!m_host.react(personId, kind)) return;
    m_card->setGesturePending(personId, kind, true);
    return;
  }
  double t = now();
  presence::CooldownWindow window{t, t + kCooldownMs};
  m_cooldowns.set(personId, kind, window);
  m_card->setGestureCooldown(personId, kind, window);
  m_marks->fly(ownId(), personId, kind, "You");
  m_card->close();
}

void RoomSocial::sayHi() {
  double t = now();
  // A greeting still cooling down is ignored here as well, whatever the card's button shows.
  if (m_cooldowns.roomGreeting(t)) return;
  if (m_host.react) {
    if (m_host.react(std::nullopt, "hello")) m_card->setActionPending("hello", true);
    return;
  }
  m_marks->receive(ownId(), "hello", "You", /*wide=*/true);
  presence::CooldownWindow window{t, t + kRoomCooldownMs};
  m_cooldowns.setRoomGreeting(window);
  m_card->setActionCooldown("hello", window);
}

bool RoomSocial::sayBye() { return m_host.react && m_host.react(std::nullopt, "bye"); }

// ---------------------------------------------------------------- Lately

void RoomSocial::toggleLatelyPanel(ui::Element button) {
  if (m_latelyPanel) {
    closeLatelyPanel();
    return;
  }
  if (!seated()) return;
  // Opened from a bubble: under the top bar's Lately button (the one holding the dot) if there is one.
  if (!button)
    if (NodeId dot = m_platform.dom.querySelector(kDocumentTarget, ".lately-dot"))
      button = ui::Element(m_platform.dom, m_platform.dom.parentOf(dot));
  m_latelyButton = button;
  m_latelyPanel = m_lately->render();
  // In the stage, so that the room's layer order holds (under the bars, over the people).
  m_platform.dom.appendChild(m_stage ? m_stage.id() : m_platform.dom.body(), m_latelyPanel.id());
  // Without a button the panel hangs from a fixed spot near the top left corner.
  Rect anchor = button ? button.rect() : Rect{kPanelMargin, kPanelMargin, 0, 46};
  Rect panel = m_latelyPanel.rect();
  Size window = m_platform.page.windowSize();
  // Starts 10 px left of the button and is held inside the margins. In a 1000 px window with a 320
  // px panel, a button at 400 gives 390, one at 5 gives 12 and one at 900 gives 668.
  double left = std::min(std::max(kPanelMargin, anchor.left - 10), window.width - panel.width - kPanelMargin);
  m_latelyPanel.setStyle("left", std::to_string(static_cast<long long>(std::round(left))) + "px");
  m_latelyPanel.setStyle("top", std::to_string(static_cast<long long>(std::round(anchor.bottom() + kPanelGap))) + "px");
  m_lately->markSeen();
  // The click that opened the panel may still be on its way to the document, so clicks on the
  // button or a bubble must not count as outside.
  m_listeners.add(m_platform.dom.listen(kDocumentTarget, "click", [this](DomEvent& event) {
    ui::Element target(m_platform.dom, event.target);
    if (!m_latelyPanel) return;
    if (target.closest(".lately") || (m_latelyButton && m_latelyButton.contains(target))) return;
    // Bubbles open the panel themselves, in the very click that is passing here.
    if (target.closest(".lately-actions-popover, .lately-actions-layer, .room-message")) return;
    closeLatelyPanel();
  }));
}

void RoomSocial::closeLatelyPanel() {
  m_listeners.clear();
  if (!m_latelyPanel) return;
  m_lately->dismissActions();
  // The panel may already be detached. Emptying the handle afterwards is what makes
  // latelyPanelOpen answer false.
  if (m_latelyPanel.parent()) m_latelyPanel.remove();
  m_latelyPanel = {};
}

void RoomSocial::latelyChanged() {
  // The host hears of every change, even with the panel closed, so that its unseen mark stays
  // current.
  if (m_host.latelyChanged) m_host.latelyChanged(m_lately->hasUnseen());
  if (!m_latelyPanel || m_markingSeen) return;
  rerenderLatelyPanel(std::nullopt);
  // Marking entries as seen can report a change and lead back here. The flag stops that nested
  // call after it has told the host, so the panel is not rebuilt in a loop.
  m_markingSeen = true;
  if (m_lately->hasUnseen()) m_lately->markSeen();
  m_markingSeen = false;
}

void RoomSocial::removePerson(const std::string& personId) {
  if (const presence::Occupant* shown = m_card->current(); shown && shown->id == personId) m_card->close();
  forgetPerson(personId);
  // Goes further than a departure: the bubble is cleared at once, marks they sent go too, and so
  // do all their Lately entries.
  m_speech->clearFor(personId, /*immediate=*/true);
  m_marks->clearFrom(personId);
  m_lately->removeFrom(personId);
}

// The panel built again where it stands, scrolled as it was, or to the focused message.
void RoomSocial::rerenderLatelyPanel(const std::optional<std::string>& focusId) {
  // Scroll and position are read from the old panel before render replaces the handle; the
  // position was computed only on opening and would otherwise be lost.
  ui::Element rows = m_latelyPanel.query(".lately__rows");
  double scroll = rows ? m_platform.dom.scrollState(rows.id()).top : 0;
  std::string left = m_latelyPanel.style("left"), top = m_latelyPanel.style("top");
  m_latelyPanel = m_lately->render(focusId);
  m_latelyPanel.setStyle("left", left).setStyle("top", top);
  if (ui::Element fresh = m_latelyPanel.query(".lately__rows")) m_platform.dom.scrollTo(fresh.id(), scroll, {}, false);
  if (ui::Element focused = focusId ? m_latelyPanel.query(".lately__row--focused") : ui::Element())
    m_platform.dom.scrollIntoView(focused.id(), ScrollBlock::Nearest, false);
}

void RoomSocial::reposition() {
  m_marks->reposition();
  m_speech->reposition();
}

}  // namespace lanternby::social
