/*
 * Fits RoomSocial into the room as one of its neighbours. Building the part fills a RoomSocialHost
 * from the room context, mounts the layer on the room's root and publishes functions through which
 * other neighbours clear, filter or toggle it. After that, control runs both ways: room events are
 * forwarded to RoomSocial, and its requests come back through the host functions. Actions on
 * people may be set by neighbours built later, so they are copied in again at each welcome, and
 * the destructor withdraws what was published before the layer goes.
 */
#include "room_social_part.h"

#include <algorithm>
#include <optional>

#include "room_social.h"

namespace lanternby::social {

namespace {

class RoomSocialPart final : public room::RoomNeighbour {
 public:
  // The context is held by reference and must outlive the part. Functions assigned straight from
  // it, such as serverNow, ownId and startMove, are copied as they are now, while the lambdas that
  // read m_context see whatever is set when they run.
  RoomSocialPart(room::RoomContext& context, std::function<void(bool)> onLatelyChanged)
      : m_context(context), m_stage(context.platform.dom, context.root) {
    presence::PresenceClient* presence = context.presence;
    RoomSocialHost host;
    // Without a presence client react stays empty, which makes RoomSocial apply gestures locally,
    // and the empty account id leaves Lately without persistence.
    if (presence) {
      host.react = [presence](const std::optional<std::string>& to, const std::string& kind) {
        return presence->react(to, kind);
      };
      host.accountId = presence->accountId();
    }
    host.serverNow = context.serverNow;
    host.roomId = context.placeId;
    host.ownId = context.ownId;
    host.seated = [this] { return m_context.session.isSeated(); };
    host.occupant = [this](const std::string& id) -> std::optional<presence::Occupant> {
      // The occupant layer is optional, so the lookups answer "nobody" when it is absent.
      if (!m_context.occupants) return std::nullopt;
      const presence::Occupant* found = m_context.occupants->occupant(id);
      return found ? std::optional<presence::Occupant>(*found) : std::nullopt;
    };
    host.cardAnchor = [this](const std::string& id) -> std::optional<CardAnchor> {
      std::optional<PersonAnchor> anchor = anchorOf(id);
      // This check also covers a missing occupant layer, for which anchorOf gives nothing, so the
      // next line may use the pointer.
      if (!anchor) return std::nullopt;
      std::optional<std::string> seatId = m_context.occupants->seatOf(id);
      auto seat = std::find_if(m_context.seats.begin(), m_context.seats.end(),
                               [&](const room::Seat& s) { return seatId && s.id == *seatId; });
      // A seat that is not in the list falls back to the side that is not left.
      bool left = seat != m_context.seats.end() && seat->cardSide == room::Side::Left;
      return CardAnchor{anchor->x, anchor->y, anchor->radius, left};
    };
    host.people = {[this](const std::string& id) { return m_context.occupants && m_context.occupants->seatOf(id); },
                   [this](const std::string& id) { return anchorOf(id); }};
    host.focusSeat = [this](const std::string& id) {
      if (ui::Element seat = m_stage.query(".seat[data-occupant=\"" + id + "\"]")) seat.focus();
    };
    host.startMove = context.startMove;
    host.playReactionCue = [this](const presence::incoming::Reacted& reaction) {
      if (m_context.cues) m_context.cues->receiveReaction(reaction, m_context.ownId());
    };
    host.openMessage = [this](const std::string& messageId) {
      // Answering false makes RoomSocial open its own Lately panel at that message.
      if (!m_context.openRoomMessage) return false;
      m_context.openRoomMessage(messageId);
      return true;
    };
    host.openRoomChat = [this] {
      // m_social is assigned only after the host is complete, so this function must not be called
      // while RoomSocial is still being constructed.
      m_social->closeCard();
      if (m_context.openRoomChat) m_context.openRoomChat();
    };
    host.mutes = [this](const std::string& id, const std::string& what) {
      if (!m_context.muteOf) return MuteVerdict{};
      room::MuteAllowance allowed = m_context.muteOf(id, what);
      return MuteVerdict{allowed.inRoom, allowed.inRoomConversation, allowed.drawsAttention};
    };
    host.latelyChanged = [this, onLatelyChanged = std::move(onLatelyChanged)](bool unseen) {
      if (onLatelyChanged) onLatelyChanged(unseen);
      // With the conversation window the dot is the window's; Lately's own shows only without it.
      if (m_context.showLatelyDot && !m_context.openRoomMessage) m_context.showLatelyDot(unseen);
    };
    // What the person watches, offered with a tune-in once the screen's parts are composed.
    host.watchingOffer = [this](const presence::Occupant& person) -> std::optional<CardWatching> {
      if (!m_context.watchingOffer) return std::nullopt;
      std::optional<presence::Watching> watching = m_context.watchingOffer(person.id);
      if (!watching) return std::nullopt;
      std::string id = person.id;
      return CardWatching{*watching, [this, id] {
                            m_social->closeCard();
                            if (m_context.tuneIn) m_context.tuneIn(id);
                          }};
    };
    m_social = std::make_unique<RoomSocial>(context.platform, context.readiness, std::move(host));
    m_social->mount(m_stage);

    // Both directions are cleared, by clearFor and by clearFrom, where an ordinary departure uses
    // clearFor alone.
    context.peopleShown.clearGestures = [this](const std::string& id) {
      m_social->marks().clearFor(id);
      m_social->marks().clearFrom(id);
    };
    context.peopleShown.clearSpeech = [this](const std::string& id) { m_social->speech().clearFor(id, true); };
    context.peopleShown.removeAtOnce = [this](const std::string& id) {
      // The social traces go first, then the occupant, and the refresh comes last so that it works
      // on the room without them.
      m_social->removePerson(id);
      if (m_context.occupants) m_context.occupants->removeNow(id);
      if (m_context.refresh) m_context.refresh();
    };
    context.peopleShown.filterLately = [this](std::function<bool(const std::string&, bool)> shown,
                                              std::function<bool(const std::string&, bool)> attention) {
      // Adapts a rule on sender and kind to a filter on entries. An empty rule gives no filter,
      // and an entry without a sender passes. For a message from "p7" the rule is asked with
      // ("p7", true), for a gesture with ("p7", false).
      auto wrap = [](std::function<bool(const std::string&, bool)> rule) -> LatelyStore::Filter {
        if (!rule) return nullptr;
        return [rule](const LatelyEntry& entry) {
          const std::string* from = latelyFromId(entry);
          return !from || rule(*from, isLatelyMessage(entry));
        };
      };
      m_social->lately().setFilter(wrap(std::move(shown)), wrap(std::move(attention)));
    };
    context.toggleLately = [this](NodeId button) {
      // A null node becomes an empty element, which tells RoomSocial to look for the button
      // itself.
      m_social->toggleLatelyPanel(button ? ui::Element(m_context.platform.dom, button) : ui::Element());
    };
    if (context.occupants) {
      // A click pins the card, unlike pointing, so moving on to someone else does not replace it.
      context.occupants->onPersonClick([this](const presence::Occupant& who) { m_social->openCard(who, true); });
      context.occupants->onYouClick([this](const presence::Occupant& who) { m_social->openCard(who, true); });
    }
    Dom& dom = context.platform.dom;
    // These events bubble, so one listener on the root serves every seat, including seats added
    // later. For the leaving events relatedTarget is the node being entered or focused next.
    m_listeners.add(dom.listen(context.root, "pointerover", [this](DomEvent& event) { pointed(event.target); }));
    m_listeners.add(dom.listen(context.root, "focusin", [this](DomEvent& event) { pointed(event.target); }));
    m_listeners.add(
        dom.listen(context.root, "pointerout", [this](DomEvent& event) { pointerLeft(event.relatedTarget); }));
    m_listeners.add(
        dom.listen(context.root, "focusout", [this](DomEvent& event) { pointerLeft(event.relatedTarget); }));
    m_listeners.add(dom.listen(context.root, "click", [this](DomEvent& event) {
      ui::Element target(m_context.platform.dom, event.target);
      // Clicks on a card or a seat have their own meaning; any other click in the room closes a
      // pinned card.
      if (!target.closest(".card, .seat")) m_social->clickedOutside();
    }));
  }

  ~RoomSocialPart() override {
    // Everything left with the context or the occupant layer captures this. It has to be withdrawn
    // while m_social still exists, or a later call would reach a destroyed part.
    m_listeners.clear();
    m_context.toggleLately = nullptr;
    m_context.peopleShown = {};
    if (m_context.occupants) {
      m_context.occupants->onPersonClick({});
      m_context.occupants->onYouClick({});
    }
    m_social.reset();
  }

  void welcomed(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>& gone,
                double) override {
    // Refreshed first, so that cards and Lately rows use the actions and rights known at this
    // welcome.
    syncActions();
    // The account is read from the client again here, because the id taken during construction may
    // have been empty or different.
    if (m_context.presence) m_social->lately().keepFor(m_context.presence->accountId(), m_context.placeId);
    m_social->welcome(occupants, gone, m_cooldowns);
  }
  // Only stored for now: the values take effect at the next welcomed, so restored cooldowns must
  // arrive before it.
  void cooldownsRestored(const presence::Cooldowns& cooldowns) override { m_cooldowns = cooldowns; }
  void left(const std::string& id, const std::optional<std::string>& reason) override { m_social->left(id, reason); }
  void moved(const std::string&, const std::string&) override { m_social->reposition(); }
  void presence(const std::string&, PresenceState) override { m_social->presenceChanged(); }
  void reacted(const presence::incoming::Reacted& reaction) override { m_social->reacted(reaction); }
  void reactThrottled(const std::optional<std::string>& to, const std::string& kind,
                      presence::TimeWindow window) override {
    m_social->reactThrottled(to, kind, {window.startedAt, window.until});
  }
  void roomMessage(const presence::incoming::RoomMessage& message) override { m_social->roomMessage(message); }
  void seatedChanged(bool seated) override {
    // Standing up is handled as the user's own departure without a reason. Sitting down needs
    // nothing here, since refreshed passes the user's occupant on to youSat.
    if (!seated) m_social->left(m_context.ownId(), std::nullopt);
  }
  void refreshed(const presence::Occupant* self) override {
    if (self) m_social->youSat(*self);
    m_social->reposition();
  }
  void closeOverlays() override {
    m_social->closeCard();
    m_social->closeLatelyPanel();
  }

  RoomSocial& social() { return *m_social; }

  // The person actions come from neighbours created after this one: take them as they are now.
  void syncActions() {
    const room::PersonActions& actions = m_context.personActions;
    presence::PresenceClient* presence = m_context.presence;
    RoomSocialHost& host = m_social->host();
    host.viewProfile = actions.viewProfile;
    host.mute = actions.mute;
    host.block = actions.block;
    host.report = actions.report;
    host.isMuted = actions.isMuted;
    host.moderate = actions.moderate;
    // Asked whenever a card is shown, whereas canBan below is fixed until the next sync.
    host.canModerate = [presence] { return presence && presence->canModerate(); };
    // Lately's message rows act on the sender as they were when they spoke.
    auto onSender = [](std::function<void(const presence::Occupant&)> action) {
      std::function<void(const LatelyMessage&)> run;
      // An action that is not set stays empty here too, so Lately can tell that it is not offered.
      if (action) run = [action](const LatelyMessage& message) { action(message.person); };
      return run;
    };
    LatelyActions lately;
    lately.canBan = presence && presence->canBan() && static_cast<bool>(actions.moderate);
    if (actions.viewProfile)
      lately.onProfile = [view = actions.viewProfile](const LatelyMessage& message, const std::string&) {
        view(message.person);
      };
    lately.onReport = onSender(actions.report);
    lately.onBlock = onSender(actions.block);
    if (actions.moderate)
      lately.onBan = [moderate = actions.moderate](const LatelyMessage& message) {
        // Sends the same kind as the card's permanent ban, so both ways lead to one operation.
        moderate(message.person, "permanent-ban");
      };
    m_social->lately().setActions(std::move(lately));
  }

 private:
  // Goes from person to seat and from seat to the portrait's disc. A missing layer, seat or anchor
  // ends in no answer, and callers then show nothing.
  std::optional<PersonAnchor> anchorOf(const std::string& id) {
    if (!m_context.occupants) return std::nullopt;
    std::optional<std::string> seatId = m_context.occupants->seatOf(id);
    if (!seatId) return std::nullopt;
    std::optional<room::OccupantLayer::Anchor> anchor = m_context.occupants->anchorOf(*seatId);
    if (!anchor) return std::nullopt;
    return PersonAnchor{anchor->centre.x, anchor->centre.y, anchor->radius};
  }

  // The occupant under the pointer or the focus, if any.
  const presence::Occupant* personAt(NodeId node) {
    if (!node || !m_context.occupants) return nullptr;
    // The event's target may be any node inside a seat, so the search climbs to the nearest seat
    // that has an occupant.
    ui::Element seat = ui::Element(m_context.platform.dom, node).closest(".seat[data-occupant]");
    if (!seat) return nullptr;
    std::optional<std::string> id = seat.attr("data-occupant");
    return id ? m_context.occupants->occupant(*id) : nullptr;
  }

  void pointed(NodeId target) {
    const presence::Occupant* person = personAt(target);
    // Crossing the children of one seat fires repeatedly; the remembered id lets only the first
    // through.
    if (!person || person->id == m_pointedId) return;
    m_pointedId = person->id;
    presence::Occupant copy = *person;
    // The copy is marked as the user's own by comparing ids, whatever the occupant layer had set.
    copy.you = copy.id == m_context.ownId();
    m_social->pointAt(copy);
  }

  void pointerLeft(NodeId next) {
    if (m_pointedId.empty()) return;
    const presence::Occupant* person = personAt(next);
    // Moving from a portrait to another node in the same seat is not leaving. Going from the seat
    // of "a" to that of "b" is: "a" is pointed away from, and the entering event then reports "b".
    if (person && person->id == m_pointedId) return;
    if (const presence::Occupant* was = m_context.occupants ? m_context.occupants->occupant(m_pointedId) : nullptr)
      m_social->pointAway(*was);
    m_pointedId.clear();
  }

  room::RoomContext& m_context;
  ui::Element m_stage;
  std::unique_ptr<RoomSocial> m_social;
  // Held between cooldownsRestored and the welcome that hands it on.
  presence::Cooldowns m_cooldowns;
  Registrations m_listeners;
  // Empty while nobody is pointed at; pointer and focus share this one value.
  std::string m_pointedId;
};

}  // namespace

room::NeighbourFactory roomSocialPart(std::function<void(bool unseen)> onLatelyChanged) {
  // The factory keeps its own copy of the callback and gives each part another, so it can build
  // more than one.
  return [onLatelyChanged](room::RoomContext& context) -> std::unique_ptr<room::RoomNeighbour> {
    return std::make_unique<RoomSocialPart>(context, onLatelyChanged);
  };
}

}  // namespace lanternby::social
