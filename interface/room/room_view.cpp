// The room view composes the room. Where each neighbour plugs in (RoomParts, room_parts.h; each
// gets the RoomContext and hears the room's events through RoomNeighbour):
//
//   interface/room    environment renderer (3, started once seated and idle: startEnvironment),
//                     ambient layer (4, startAmbient two frames and an idle moment after composing)
//   interface/social  person card (6), room activity preference (8), gesture marks (14), Lately
//                     (15), speech bubbles (17); they hear every event and closeOverlays() on
//                     leaving; the room composer and conversation wiring (21) and the
//                     conversation window (22, only with the conversation rail)
//   interface/app     top bar (7: showMovePrompt / clearMovePrompt, and context.leave for its exit
//                     button; without one the view shows its own leave button), session popover
//                     (23: beginIntentions turns the seat question's intentions into the activity
//                     sent)
//   interface/screen, interface/sound
//                     music (9, only with the manifest's music), sound panel (10), the sound
//                     player RoomCues plays through (11: parts.playCue), watch follower (12),
//                     screen player (13)
//   interface/people  mute wiring (16), doorway (18: doorway())
//
// The view's own parts are the stage (1), the camera (2), the occupant layer (5), the cues (11:
// "settle" here; "forYou" from the person card's neighbour and "message" from the conversations'
// through context.cues), the intentions store (19) and the seat slots (20).
#include "room_view.h"

#include <algorithm>

#include "interface/app/intentions/plan_activity.h"
#include "interface/core/host/drag_region.h"
#include "roster_check.h"

namespace lanternby::room {

using presence::Occupant;

namespace {

constexpr char kArrivingClass[] = "room--arriving";
constexpr char kAvatarFilter[] = "--avatar-filter";

// Neighbour slots by creation order.
enum Order : int {
  kEnvironment = 3,
  kAmbient = 4,
  kPersonCard = 6,
  kTopBar = 7,
  kRoomActivity = 8,
  kMusic = 9,
  kSoundPanel = 10,
  kWatchFollower = 12,
  kScreen = 13,
  kGestures = 14,
  kLately = 15,
  kMutes = 16,
  kSpeech = 17,
  kDoorway = 18,
  kComposer = 21,
  kConversation = 22,
  kSessionPopover = 23,
};

// Teardown order of the neighbours (after the view's own state is cut off).
constexpr int kDestroyOrder[] = {kMutes,   kLately,  kConversation, kComposer,     kPersonCard,   kSessionPopover,
                                 kScreen,  kTopBar,  kSoundPanel,   kMusic,        kGestures,     kSpeech,
                                 kDoorway, kAmbient, kEnvironment,  kRoomActivity, kWatchFollower};

// The "|" ends the person's id, so all windows toward one person can be erased by the prefix id +
// "|": "a1|" matches "a1|wave" but not "a12|wave".
std::string cooldownKey(const std::string& to, const std::string& kind) { return to + "|" + kind; }

}  // namespace

RoomView::RoomView(Platform& platform, NodeId root, std::string placeId, presence::PresenceClient* presence,
                   RoomViewOptions options, Data data)
    : Region(platform),
      m_platform(platform),
      m_root(platform.dom, root),
      m_placeId(std::move(placeId)),
      m_presence(presence),
      m_options(std::move(options)),
      m_data(std::move(data)) {
  // Gathered before compose(), which installs the presence handlers that check incoming seats
  // against this set.
  for (const Seat& seat : m_data.seats) m_seatIds.insert(seat.id);
  compose();
}

// Builds everything in the fixed creation order. A factory gets the context as filled so far: the
// pointers set further down are still null while an earlier neighbour is being constructed, so it
// may use them only later, from its event methods.
void RoomView::compose() {
  const RoomManifest& manifest = m_data.manifest;
  // The plate is dereferenced unchecked because mountRoomView refuses a manifest without one
  // before it creates the view.
  m_plate = el("img", {{"id", "plate"},
                       {"class", "room-stage__plate"},
                       {"src", *manifest.plate},
                       {"alt", ""},
                       {"decoding", "async"},
                       {"draggable", "false"}});
  markDragRegion(m_plate);
  m_vignette = el("div", {{"id", "vignette"}, {"class", "room-vignette"}, {"aria-hidden", "true"}});
  m_topScrim = el("div", {{"id", "top-scrim"}, {"class", "room-top-scrim"}, {"aria-hidden", "true"}});
  NodeId layers[] = {m_plate.id(), m_vignette.id(), m_topScrim.id()};
  // Drops whatever the stage element held before. The destructor later uses the plate's parent to
  // tell whether the stage still belongs to this view.
  dom().replaceChildren(m_root.id(), layers);

  if (m_presence) {
    m_recovery = std::make_unique<PresenceRecoveryPanel>(
        m_platform, m_root.id(),
        PresenceRecoveryPanel::Options{RecoveryContext::Room, [this] { m_presence->retry(); },
                                       [this] {
                                         if (m_options.onLeave) m_options.onLeave();
                                       }});
  }

  // No context menu and no image dragging on scenery or portraits.
  for (const char* type : {"contextmenu", "dragstart"}) {
    listen(m_root, type,
           [this](DomEvent& event) {
             if (event.target && dom().closest(event.target, kSceneryTargets)) event.preventDefault();
           },
           {.capture = true});
  }
  // Set as a CSS variable on the stage element, which outlives the view, so the destructor clears
  // it again.
  m_root.setStyle(kAvatarFilter, manifest.avatarFilter.value_or("none"));
  if (m_options.arriving) {
    m_root.addClass(kArrivingClass);
    after(kChromeDelayMs, [this] { m_root.removeClass(kArrivingClass); });
  }

  // 1, 2: the stage and its camera.
  m_stage = std::make_unique<Stage>(m_platform, m_root.id(), m_plate.id(), manifest.plateSize);
  m_camera = std::make_unique<RoomCamera>(m_platform, m_root.id(), *m_stage);
  // Aggregate initialisation goes by position, so a field inserted in RoomContext shifts
  // everything after it here. The three nullptrs are occupants, plans and slots, filled in below
  // as each is built. The manifest, seats and session are references to this view's members, while
  // anima is a copy.
  m_context = std::unique_ptr<RoomContext>(new RoomContext{m_platform,
                                                           m_root.id(),
                                                           m_placeId,
                                                           m_data.manifest,
                                                           m_data.seats,
                                                           m_presence,
                                                           m_options.readiness,
                                                           *m_stage,
                                                           *m_camera,
                                                           nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           m_session,
                                                           [this] { return m_ownId; },
                                                           [this] { return serverNow(); },
                                                           m_data.anima,
                                                           m_options.animaAt,
                                                           [this] { refreshSeatState(); },
                                                           [this] { beginLeave(); },
                                                           [this] { startMove(); },
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           {}});
  m_context->conversationRail = m_options.conversationRail;
  RoomParts& parts = m_options.parts;
  // An empty factory and a factory that returns null end the same way: no entry in m_parts, so no
  // neighbour is told events for that slot.
  auto build = [this](int order, const NeighbourFactory& factory) {
    if (factory)
      if (auto part = factory(*m_context)) m_parts[order] = std::move(part);
  };
  // 3, 4: the moving picture.
  build(kEnvironment, parts.environment);
  build(kAmbient, parts.ambient);
  // 5: the people.
  m_occupants = std::make_unique<OccupantLayer>(m_platform, *m_stage, m_data.seats);
  m_occupants->mount(m_root);
  m_context->occupants = m_occupants.get();
  build(kPersonCard, parts.personCard);
  // 7: the top bar, or the view's own way out until there is one.
  if (parts.topBar) {
    // The typed pointer is kept because the move prompt operations are not part of RoomNeighbour;
    // m_parts owns the bar.
    if (auto bar = parts.topBar(*m_context)) {
      m_topBar = bar.get();
      m_parts[kTopBar] = std::move(bar);
    }
  }
  // Also reached when a top bar factory exists but returned null, so there is a way to leave in
  // that case too.
  if (!m_topBar) {
    m_leaveButton = el("button",
                       {{"type", "button"},
                        {"class", "room-leave"},
                        {"aria-label", "Leave the room"},
                        {"onclick", [this] { beginLeave(); }}},
                       {"Leave"});
    m_root.append(m_leaveButton);
  }
  build(kRoomActivity, parts.roomActivity);
  if (manifest.music) build(kMusic, parts.music);
  build(kSoundPanel, parts.soundPanel);
  // Neighbours built before this point see context.cues as null during construction; those from
  // the watch follower on can use it at once.
  m_cues = std::make_unique<RoomCues>(parts.playCue);
  m_context->cues = m_cues.get();
  build(kWatchFollower, parts.watchFollower);
  build(kScreen, parts.screen);
  build(kGestures, parts.gestures);
  build(kLately, parts.lately);
  if (m_presence) build(kMutes, parts.mutes);
  build(kSpeech, parts.speech);
  build(kDoorway, parts.doorway);
  // 19, 20: the plans and the empty seats.
  std::optional<std::string> account;
  // An empty account id is passed on as no account, the same as in preview mode.
  if (m_presence && !m_presence->accountId().empty()) account = m_presence->accountId();
  m_plans = std::make_unique<intentions::IntentionsStore>(m_platform.storage, m_platform.random, account, m_placeId);
  m_context->plans = m_plans.get();
  m_slots = std::make_unique<SeatSlots>(
      m_platform, *m_stage, m_root.id(), m_data.seats,
      SeatSlots::Handlers{[this](const std::string& seatId, const Activity& activity,
                                 const std::optional<intentions::Outline>& plan) { sitDown(seatId, activity, plan); },
                          [this](const Seat& seat) { m_camera->focusOn(seat.x); }},
      m_options.readiness);
  m_slots->mount(m_root);
  m_context->slots = m_slots.get();
  build(kComposer, parts.composer);
  if (m_options.conversationRail) build(kConversation, parts.conversation);
  if (parts.sessionPopover) {
    if (auto popover = parts.sessionPopover(*m_context)) {
      m_popover = popover.get();
      m_parts[kSessionPopover] = std::move(popover);
    }
  }

  // Joining comes last: the handlers are in place and every part they touch exists before a
  // welcome can arrive. Without a presence client the roster is made up locally instead.
  if (m_presence) {
    installHandlers();
    m_presence->joinRoom(m_placeId);
  } else {
    fillPreview();
  }

  // The second frame is requested from inside the first, so the two run one after the other. The
  // idle registration is kept in m_idle so that the destructor can drop it before the neighbours
  // go.
  nextFrame([this](double) {
    nextFrame([this](double) {
      m_idle += m_platform.scheduler.whenIdle([this](bool) { tell([](RoomNeighbour& n) { n.startAmbient(); }); },
                                              kAmbientIdleTimeoutMs, kAmbientIdleTimeoutMs);
    });
  });
}

// First cuts off what could still call in (timers, idle work, presence handlers, the leave
// question), then destroys the neighbours, and only then the parts the context lends them, in
// reverse order of creation. Moving a lent part ahead of the neighbours would leave them with
// dangling references during their own teardown.
RoomView::~RoomView() {
  // Set first so that a neighbour calling context.refresh while it is torn down finds
  // refreshSeatState() doing nothing.
  m_destroyed = true;
  if (m_recovery) m_recovery->destroy();
  m_recovery.reset();
  timers().clear();
  m_idle.clear();
  m_root.removeClass(kArrivingClass);
  m_root.setStyle(kAvatarFilter, "");
  // Replaces the handlers, which capture this view, with empty ones; the client is not owned here
  // and may go on receiving events.
  if (m_presence) m_presence->on({});
  m_leave.reset();
  for (int order : kDestroyOrder) m_parts.erase(order);
  // Every slot is listed in kDestroyOrder at present; this catches one added to Order but not to
  // that list.
  m_parts.clear();
  m_slots.reset();
  m_plans.reset();
  m_occupants.reset();
  m_camera.reset();
  m_stage.reset();
  if (m_leaveButton) m_leaveButton.remove();
  // If another view has already composed itself into the same stage element, its replaceChildren
  // has taken this plate out, and clearing the element now would wipe the newer view's layers.
  if (m_plate && m_plate.parent() == m_root) {
    dom().replaceChildren(m_root.id(), {});
  }
}

std::vector<RoomNeighbour*> RoomView::neighbours() {
  std::vector<RoomNeighbour*> out;
  for (auto& [order, part] : m_parts) out.push_back(part.get());
  return out;
}

double RoomView::serverNow() const { return m_presence ? m_presence->serverNow() : m_platform.clock.nowMs(); }

// Works out the flag from m_ownId rather than taking the one that came with the occupant. While
// the own id is still empty, nobody is marked as the user.
Occupant RoomView::mine(Occupant occupant) const {
  occupant.you = !m_ownId.empty() && occupant.id == m_ownId;
  return occupant;
}

// A seat that is not in the loaded seat list means the server and these room files disagree. The
// recovery panel is told, and the callers drop the event before changing anything.
bool RoomView::knownSeat(const std::string& seatId) {
  if (m_seatIds.count(seatId)) return true;
  incompatible();
  return false;
}

void RoomView::incompatible() {
  if (m_recovery) m_recovery->incompatible();
}

// Handlers that change what is shown follow one order: the occupant layer first, then the
// neighbours, then the seat state. A neighbour hearing an event can therefore already read the new
// state from the layer.
void RoomView::installHandlers() {
  presence::PresenceHandlers h;
  h.welcome = [this](const std::vector<Occupant>& occupants, const std::string& ownId,
                     const std::vector<std::string>& hidden, const presence::Cooldowns& cooldowns,
                     double serverTime) { welcome(occupants, ownId, hidden, cooldowns, serverTime); };
  h.hiddenSeats = [this](const std::vector<std::string>& ids) { hiddenSeats(ids); };
  h.sat = [this](const Occupant& o) { sat(o); };
  h.updated = [this](const Occupant& o) { updated(o); };
  h.youSat = [this](const Occupant& o) { youSat(o); };
  h.left = [this](const std::string& id, const std::optional<std::string>& reason) { left(id, reason); };
  h.moved = [this](const std::string& id, const std::string& seatId) { moved(id, seatId); };
  h.youMoved = [this](const std::string& seatId, presence::TimeWindow cooldown) { youMoved(seatId, cooldown); };
  h.moveThrottled = [this](double until) { moveThrottled(until); };
  h.seatTaken = [this](const std::string& seatId) { seatTaken(seatId); };
  h.activity = [this](const std::string& id, const Activity& activity) {
    m_occupants->updateActivity(id, activity);
    tell([&](RoomNeighbour& n) { n.activity(id, activity); });
    // Only the user's own occupant is handed out by refreshed(), so changes to other people need
    // no refresh here.
    if (id == m_ownId) refreshSeatState();
  };
  h.presence = [this](const std::string& id, PresenceState state) {
    m_occupants->updatePresence(id, state);
    tell([&](RoomNeighbour& n) { n.presence(id, state); });
    if (id == m_ownId) refreshSeatState();
  };
  h.watching = [this](const std::string& id, const std::optional<presence::Watching>& watching) {
    m_occupants->updateWatching(id, watching);
    tell([&](RoomNeighbour& n) { n.watching(id, watching); });
  };
  h.doorway = [this](const std::vector<presence::DoorwayPerson>& people) {
    tell([&](RoomNeighbour& n) { n.doorway(people); });
  };
  h.reacted = [this](const presence::incoming::Reacted& reaction) {
    tell([&](RoomNeighbour& n) { n.reacted(reaction); });
  };
  h.reactThrottled = [this](const std::optional<std::string>& to, const std::string& kind,
                            presence::TimeWindow cooldown) {
    // A reaction without a recipient goes into the single room-wide window that sayHello() checks;
    // one with a recipient gets a window per person and kind.
    if (!to) {
      m_helloCooldown = presence::CooldownWindow{cooldown.startedAt, cooldown.until};
    } else {
      m_gestureCooldowns[cooldownKey(*to, kind)] = presence::CooldownWindow{cooldown.startedAt, cooldown.until};
    }
    tell([&](RoomNeighbour& n) { n.reactThrottled(to, kind, cooldown); });
  };
  h.roomMessage = [this](const presence::incoming::RoomMessage& message) {
    tell([&](RoomNeighbour& n) { n.roomMessage(message); });
  };
  h.roomMessageThrottled = [this](presence::TimeWindow cooldown) {
    tell([&](RoomNeighbour& n) { n.roomMessageThrottled(cooldown); });
  };
  h.roomMessageRejected = [this](const std::string& reason) {
    tell([&](RoomNeighbour& n) { n.roomMessageRejected(reason); });
  };
  h.conversationsChanged = [this] { tell([](RoomNeighbour& n) { n.conversationsChanged(); }); };
  h.status = [this](const presence::ConnectivityStatus& status) {
    if (m_recovery) m_recovery->update(status);
  };
  h.serverError = [this](const presence::incoming::ServerError& error) { serverError(error); };
  m_presence->on(std::move(h));
}

// Replaces the whole room state with the server's roster, so it also works when people are already
// shown. A roster that does not fit the seats is refused before anything changes. Cooldowns,
// hidden seats and people are set first, then the neighbours are told, then the session and seat
// state follow.
void RoomView::welcome(const std::vector<Occupant>& occupants, const std::string& ownId,
                       const std::vector<std::string>& hidden, const presence::Cooldowns& cooldowns,
                       double serverTime) {
  if (!rosterFits(occupants, hidden, m_seatIds)) return incompatible();
  m_ownId = ownId;
  double now = serverTime;
  m_moveCooldown.reset();
  // Windows are compared with the server's time, not the local clock. One that ends exactly at
  // serverTime counts as over and is dropped.
  if (cooldowns.move && cooldowns.move->until > now) m_moveCooldown = cooldowns.move;
  m_helloCooldown.reset();
  m_gestureCooldowns.clear();
  for (const presence::ReactionCooldown& window : cooldowns.reactions) {
    if (window.until <= now) continue;
    // A window without a recipient is kept only for "hello"; other room-wide kinds match neither
    // branch and are skipped.
    if (!window.to && window.kind == "hello") {
      m_helloCooldown = presence::CooldownWindow{window.startedAt, window.until};
    } else if (window.to) {
      m_gestureCooldowns[cooldownKey(*window.to, window.kind)] = {window.startedAt, window.until};
    }
  }
  m_hidden = std::set<std::string>(hidden.begin(), hidden.end());
  // Refusals are only guesses that a seat is occupied; the new roster says so for certain.
  m_refused.clear();

  const Occupant* self = nullptr;
  std::set<std::string> present;
  for (const Occupant& occupant : occupants) {
    present.insert(occupant.id);
    if (occupant.id == ownId) self = &occupant;
  }
  // Only when the roster does not already hold the user. The delayed sit goes through sitDown()
  // like a choice made by hand, with Read as its activity.
  if (m_options.autoSit && !self) {
    std::string seatId = *m_options.autoSit;
    after(kAutoSitDelayMs, [this, seatId] { sitDown(seatId, Activity{ActivityKind::Read}, std::nullopt); });
  }
  // Must be worked out before m_occupants->clear() below, since the layer's ids are the only
  // record of who was shown until now. With a and b shown and b and c arriving, gone is just a.
  std::vector<std::string> gone;
  for (const std::string& id : m_occupants->ids())
    if (!present.count(id)) gone.push_back(id);
  for (const std::string& id : gone) {
    std::erase_if(m_gestureCooldowns, [&](const auto& entry) { return entry.first.starts_with(id + "|"); });
  }
  m_occupants->clear();
  for (const Occupant& occupant : occupants) m_occupants->add(mine(occupant), true);
  tell([&](RoomNeighbour& n) { n.cooldownsRestored(cooldowns); });
  tell([&](RoomNeighbour& n) { n.welcomed(occupants, gone, serverTime); });
  if (self) {
    markSeated();
    startEnvironment();
  } else {
    markStood();
  }
  refreshSeatState();
  // Comes after refreshSeatState(), so the slots already know which seats are taken when they
  // learn that the roster is there.
  m_slots->setRosterReady();
  if (self) focusSeat(self->seatId, false);
}

// The list replaces the previous hidden seats rather than adding to them, and it clears earlier
// refusals as a fresh welcome does.
void RoomView::hiddenSeats(const std::vector<std::string>& ids) {
  if (!rosterFits({}, ids, m_seatIds)) return incompatible();
  m_hidden = std::set<std::string>(ids.begin(), ids.end());
  m_refused.clear();
  refreshSeatState();
}

void RoomView::sat(Occupant occupant) {
  if (!knownSeat(occupant.seatId)) return;
  // From here the occupant keeps the seat taken. A refusal left in the set would go on blocking
  // the seat after that person leaves.
  m_refused.erase(occupant.seatId);
  m_cues->receiveSeat(occupant.id, m_ownId);
  m_occupants->add(mine(occupant));
  tell([&](RoomNeighbour& n) { n.sat(occupant); });
  refreshSeatState();
}

void RoomView::updated(Occupant occupant) {
  if (!knownSeat(occupant.seatId)) return;
  m_refused.erase(occupant.seatId);
  m_occupants->replaceNow(mine(occupant));
  tell([&](RoomNeighbour& n) { n.updated(occupant); });
  refreshSeatState();
}

// The server's confirmation of sitDown(). Neighbours hear it as updated(), not sat(), and the
// session is marked seated before they are told, so what they read from context.session is already
// current.
void RoomView::youSat(Occupant occupant) {
  if (!knownSeat(occupant.seatId)) return;
  m_refused.erase(occupant.seatId);
  // The id from the welcome takes precedence; this one is used only when none is known yet.
  if (m_ownId.empty()) m_ownId = occupant.id;
  m_slots->acknowledgeSeat(occupant.seatId);
  markSeated();
  occupant.you = true;
  m_occupants->replaceNow(occupant);
  tell([&](RoomNeighbour& n) { n.updated(occupant); });
  refreshSeatState();
  focusSeat(occupant.seatId, true);
  startEnvironment();
  if (m_options.sayHi) after(kSayHiDelayMs, [this] { sayHello(); });
}

void RoomView::left(const std::string& id, const std::optional<std::string>& reason) {
  // Done before refreshSeatState(), which compares the session with its last known state to decide
  // whether to close the overlays.
  if (id == m_ownId) markStood();
  std::erase_if(m_gestureCooldowns, [&](const auto& entry) { return entry.first.starts_with(id + "|"); });
  m_occupants->remove(id);
  tell([&](RoomNeighbour& n) { n.left(id, reason); });
  refreshSeatState();
}

void RoomView::moved(const std::string& id, const std::string& seatId) {
  if (!knownSeat(seatId)) return;
  m_refused.erase(seatId);
  m_occupants->moveTo(id, seatId);
  tell([&](RoomNeighbour& n) { n.moved(id, seatId); });
  refreshSeatState();
}

// Completes a move, whether confirmed by the server or made locally by startMove().
void RoomView::youMoved(const std::string& seatId, presence::TimeWindow cooldown) {
  if (!knownSeat(seatId)) return;
  m_refused.erase(seatId);
  m_slots->acknowledgeSeat(seatId);
  if (m_topBar) m_topBar->clearMovePrompt();
  // An end of 0 means that no cooldown came with the move, and the window already held stays as it
  // is.
  if (cooldown.until > 0) m_moveCooldown = presence::CooldownWindow{cooldown.startedAt, cooldown.until};
  if (!m_ownId.empty()) {
    m_occupants->moveTo(m_ownId, seatId);
    tell([&](RoomNeighbour& n) { n.moved(m_ownId, seatId); });
  }
  focusSeat(seatId, true);
  refreshSeatState();
}

void RoomView::moveThrottled(double until) {
  m_slots->refuseMove();
  if (m_topBar) m_topBar->clearMovePrompt();
  // The message carries only the end of the wait, so the window is taken to start now.
  m_moveCooldown = presence::CooldownWindow{serverNow(), until};
  refreshSeatState();
  tell([&](RoomNeighbour& n) { n.moveThrottled(until); });
}

// The seat counts as taken until a person is reported on it, the hidden seats are sent again or a
// new welcome arrives. During a move the prompt goes back from Pending to Choosing, so that
// another seat can be picked.
void RoomView::seatTaken(const std::string& seatId) {
  m_refused.insert(seatId);
  m_slots->refuseSeat(seatId);
  if (m_slots->isMoving() && m_topBar)
    m_topBar->showMovePrompt(RoomTopBar::MovePrompt::Choosing, [this] { cancelMove(); });
  refreshSeatState();
}

// Handles only the reasons that make this room unusable, passing on the suggested room; other
// errors cause nothing here.
void RoomView::serverError(const presence::incoming::ServerError& error) {
  if (error.reason == "room-full" || error.reason == "room-closed" || error.reason == "room-removed") {
    if (m_options.onUnavailable) m_options.onUnavailable(error.suggestedRoomId);
  }
}

// Settles the activity first, by one of three ways: the session popover if there is one, else the
// plans store for kinds that have plans, else just the chosen detail. With presence the seat is
// then only requested, and youSat() or seatTaken() brings the outcome.
void RoomView::sitDown(const std::string& seatId, const Activity& chosen,
                       const std::optional<intentions::Outline>& plan) {
  Activity activity = chosen;
  if (m_popover) {
    activity = m_popover->beginIntentions(chosen, plan);
  } else if (intentions::hasPlans(chosen.kind)) {
    m_plans->begin(chosen.kind, plan.value_or(intentions::Outline{}));
    activity = intentions::activityFromPlan(chosen, m_plans->snapshotFor(chosen.kind));
  } else {
    m_plans->activate(chosen.kind, chosen.detail);
  }
  if (m_presence) {
    m_presence->sit(seatId, activity);
    return;  // "you-sat" completes it
  }
  // The local room: the seat is the user's at once.
  Occupant self;
  // The id is stored as the own id too, because refreshSeatState() finds the user by looking up
  // m_ownId in the occupant layer.
  self.id = m_ownId.empty() ? std::string("local") : m_ownId;
  m_ownId = self.id;
  self.name = "You";
  self.seatId = seatId;
  self.since = serverNow();
  self.activity = activity;
  self.you = true;
  m_slots->acknowledgeSeat(seatId);
  m_occupants->replaceNow(self);
  markSeated();
  refreshSeatState();
  focusSeat(seatId, true);
  startEnvironment();
}

// The neighbours are told only when the session reports a change, so a second confirmation or a
// repeated welcome while seated does not announce the seat again.
void RoomView::markSeated() {
  bool changed = m_session.seated();
  if (changed) tell([](RoomNeighbour& n) { n.seatedChanged(true); });
}

void RoomView::markStood() {
  bool changed = m_session.stood();
  if (changed) tell([](RoomNeighbour& n) { n.seatedChanged(false); });
}

// Brings the slots and the neighbours in line with the current state; handlers call it after
// changing that state. A seat counts as taken if it is occupied, hidden or refused: with a
// occupied, b hidden and c refused, the slots get a, b and c. It does nothing before the slots
// exist, since a neighbour may ask for a refresh while compose() is still running.
void RoomView::refreshSeatState() {
  if (m_destroyed || !m_slots) return;
  std::set<std::string> taken;
  for (const std::string& seat : m_occupants->occupiedSeatIds()) taken.insert(seat);
  taken.insert(m_hidden.begin(), m_hidden.end());
  taken.insert(m_refused.begin(), m_refused.end());
  m_slots->setTaken(std::move(taken));
  bool seated = m_session.isSeated();
  // Acts only on the step from seated to not seated; the remembered value keeps later refreshes
  // while standing from closing overlays again.
  if (m_previouslySeated && !seated) tell([](RoomNeighbour& n) { n.closeOverlays(); });
  m_previouslySeated = seated;
  const Occupant* self = m_ownId.empty() ? nullptr : m_occupants->occupant(m_ownId);
  // Seated here means that the user's occupant is in the layer, while the check above goes by the
  // session. Callers therefore update both before refreshing.
  m_slots->setSeated(self != nullptr, self ? std::optional<std::string>(self->seatId) : std::nullopt);
  tell([&](RoomNeighbour& n) { n.refreshed(self); });
}

// An id that matches no seat leaves the camera where it is.
void RoomView::focusSeat(const std::string& seatId, bool animate) {
  for (const Seat& seat : m_data.seats)
    if (seat.id == seatId) return m_camera->focusOn(seat.x, animate);
}

void RoomView::startMove() {
  if (m_topBar) m_topBar->showMovePrompt(RoomTopBar::MovePrompt::Choosing, [this] { cancelMove(); });
  m_slots->startMove(
      [this](const std::string& seatId) {
        // Pending must be shown before the move is made: the local path calls youMoved() at once,
        // which clears the prompt, and in the opposite order Pending would stay up. With presence,
        // the prompt waits for youMoved(), seatTaken() or moveThrottled().
        if (m_topBar) m_topBar->showMovePrompt(RoomTopBar::MovePrompt::Pending, [this] { cancelMove(); });
        if (m_presence) return m_presence->move(seatId);
        youMoved(seatId, {});
      },
      [this] { cancelMove(); });
  refreshSeatState();
}

void RoomView::cancelMove() {
  m_slots->endMove();
  if (m_topBar) m_topBar->clearMovePrompt();
  refreshSeatState();
}

// Reached from each path that seats the user. The flag is set when the work is scheduled, not when
// it runs, so a second call during the idle wait does not schedule it twice.
void RoomView::startEnvironment() {
  if (m_environmentStarted) return;
  m_environmentStarted = true;
  m_idle += m_platform.scheduler.whenIdle([this](bool) { tell([](RoomNeighbour& n) { n.startEnvironment(); }); },
                                          kEnvironmentIdleTimeoutMs, kEnvironmentIdleTimeoutMs);
}

// Does nothing while the hello window is running. With presence the server sets that window,
// through reactThrottled or a welcome; the local room has to start its own.
void RoomView::sayHello() {
  if (m_helloCooldown && m_helloCooldown->until > serverNow()) return;
  if (m_presence) {
    m_presence->react(std::nullopt, "hello");
    return;
  }
  double now = serverNow();
  m_helloCooldown = presence::CooldownWindow{now, now + kLocalHelloCooldownMs};
}

// Overlays are closed first so that none is left open around the question. The new question is
// created before the assignment lets go of an earlier one.
void RoomView::beginLeave(int firstStep) {
  tell([](RoomNeighbour& n) { n.closeOverlays(); });
  m_leave = confirmLeave(
      m_platform, m_root.id(), m_options.readiness, [this](bool sayBye) { leaveAnswered(sayBye); }, firstStep);
}

// A goodbye that was sent gets kByeWaitMs before the user stands; otherwise the wait is 0. Even
// then the rest runs from a timer, so the dialog's callback has returned before onLeave can
// destroy the view and the dialog with it.
void RoomView::leaveAnswered(bool sayBye) {
  bool sent = false;
  if (sayBye) sent = m_presence ? m_presence->react(std::nullopt, "bye") : true;
  after(sent ? kByeWaitMs : 0, [this] {
    if (m_presence) m_presence->stand();
    // Calls a copy, because destroying the view also destroys m_options and the function stored
    // there while it would still be running.
    if (auto onLeave = m_options.onLeave) onLeave();  // may destroy this view
  });
}

// Seats made-up people in the order of the seat list. With simulate at 5 the user takes one seat
// and four others follow; with unseated set, all five are others. The number of people never
// exceeds the free seats.
void RoomView::fillPreview() {
  static constexpr const char* kNames[] = {"Wren Calloway", "Ash Moreno",     "Juniper Hale", "Oren Takahashi",
                                           "Mira Solberg",  "Tomas Ferreira", "Iris Okafor",  "Linden Park"};
  static constexpr ActivityKind kKinds[] = {ActivityKind::Work, ActivityKind::Read, ActivityKind::Study,
                                            ActivityKind::Write, ActivityKind::Here};
  const RoomPreview& preview = m_options.preview;
  std::vector<const Seat*> free;
  for (const Seat& seat : m_data.seats)
    if (!preview.emptySeat || seat.id != *preview.emptySeat) free.push_back(&seat);
  bool youSeated = preview.simulate > 0 && !preview.unseated;
  const Seat* yourSeat = nullptr;
  if (youSeated) {
    // Searches only the free seats, so a youAt that names the seat to be kept empty, or no seat at
    // all, falls back to the first free one.
    for (const Seat* seat : free)
      if (preview.youAt && seat->id == *preview.youAt) yourSeat = seat;
    if (!yourSeat && !free.empty()) yourSeat = free.front();
    std::erase(free, yourSeat);
  }
  double now = serverNow();
  m_ownId = "local";
  int others = youSeated ? preview.simulate - 1 : preview.simulate;
  for (int i = 0; i < others && i < static_cast<int>(free.size()); ++i) {
    Occupant person;
    person.id = "preview-" + std::to_string(i + 1);
    // Names repeat after eight people and activities after five, so the sixth person has the sixth
    // name and the first activity again. The numbered id keeps them distinct.
    person.name = kNames[i % std::size(kNames)];
    person.seatId = free[i]->id;
    // Arrivals are spaced 11 minutes apart: the first person has been here for 11 minutes, the
    // third for 33.
    person.since = now - (i + 1) * 11 * 60000.0;
    person.activity.kind = kKinds[i % std::size(kKinds)];
    // Every fourth person is away, starting with i = 3.
    person.presence = i % 4 == 3 ? PresenceState::Away : PresenceState::Here;
    m_occupants->add(person, true);
  }
  if (yourSeat) {
    Occupant self;
    self.id = m_ownId;
    self.name = "You";
    self.seatId = yourSeat->id;
    self.since = now;
    self.activity.kind = ActivityKind::Read;
    self.you = true;
    m_occupants->add(self, true);
    markSeated();
  }
  refreshSeatState();
  m_slots->setRosterReady();
  if (yourSeat) {
    focusSeat(yourSeat->id, false);
    startEnvironment();
  }
  if (preview.openPrompt) {
    // The form is seat, then optionally a colon and a kind: "s3:x" opens s3 and passes "x" to
    // parseActivityKind. Without a colon, substr takes the whole text as the seat and the kind
    // stays unset.
    std::string value = *preview.openPrompt;
    std::size_t colon = value.find(':');
    std::string seatId = value.substr(0, colon);
    std::optional<ActivityKind> kind;
    if (colon != std::string::npos) kind = parseActivityKind(value.substr(colon + 1));
    m_slots->openFor(seatId, kind);
  }
  if (preview.openLeave) beginLeave(preview.leaveBeat == 2 ? 2 : 1);
}

// Starts three loads at once and builds the view when all have ended and the plate has been
// through decoding. A failed manifest or seat list, or a manifest without a plate, reports an
// error through done. If the signal is aborted by one of the two checks, done is not called at
// all.
void mountRoomView(Platform& platform, NodeId root, std::string placeId, presence::PresenceClient* presence,
                   RoomViewOptions options, std::function<void(Result<std::unique_ptr<RoomView>>)> done) {
  struct Loading {
    std::optional<Result<RoomManifest>> manifest;
    std::optional<Result<std::vector<Seat>>> seats;
    std::optional<Json> anima;
    // One for each load started below; a load that fails counts down too, so this must match the
    // number of calls to step.
    int pending = 3;
  };
  auto loading = std::make_shared<Loading>();
  // The files may come from a different room id than the place that is joined through presence.
  std::string roomId = options.assetRoomId.value_or(placeId);
  std::shared_ptr<AbortSignal> signal = options.signal;
  auto finish = [&platform, root, placeId, presence, signal, roomId, loading,
                 options = std::make_shared<RoomViewOptions>(std::move(options)), done = std::move(done)]() mutable {
    // Passes this line only on the last of the three calls, which is why the code after it can
    // move the results, the options and done out of their captures.
    if (--loading->pending > 0) return;
    if (signal && signal->aborted()) return;
    if (!loading->manifest->ok()) return done(loading->manifest->error());
    if (!loading->seats->ok()) return done(loading->seats->error());
    RoomView::Data data{std::move(loading->manifest->value()), std::move(loading->seats->value()),
                        std::move(loading->anima)};
    if (!data.manifest.plate) return done(Error{kNoPlateError, "room " + roomId + " has no plate"});
    // The picture is decoded before the room shows it (a failure to decode is not a reason to stay
    // away). The room's own plate then paints from the decoded resource at once.
    Dom& dom = platform.dom;
    // A temporary element used only for decoding; compose releases it before its abort check, so
    // it is also freed when the mount is given up.
    NodeId probe = dom.createElement("img");
    dom.setAttribute(probe, "decoding", "async");
    dom.setAttribute(probe, "src", *data.manifest.plate);
    auto compose = [&platform, root, placeId, presence, signal, probe, options, data = std::move(data),
                    done = std::move(done)](bool) mutable {
      platform.dom.release(probe);
      if (signal && signal->aborted()) return;
      done(std::make_unique<RoomView>(platform, root, placeId, presence, std::move(*options), std::move(data)));
    };
    dom.decodeImage(probe, std::move(compose));
  };
  // Shared because the three callbacks must run the same finish object, whichever of them comes
  // last.
  auto step = std::make_shared<decltype(finish)>(std::move(finish));
  loadRoomManifest(platform, roomId, signal, [loading, step](Result<RoomManifest> manifest) {
    loading->manifest = std::move(manifest);
    (*step)();
  });
  loadSeats(platform, roomId, signal, [loading, step](Result<std::vector<Seat>> seats) {
    loading->seats = std::move(seats);
    (*step)();
  });
  loadRoomFile(platform, roomId, "anima.json", signal, [loading, step](Result<Json> anima) {
    // This file is optional: a failure leaves anima empty and the room opens without it.
    if (anima.ok()) loading->anima = std::move(anima.value());
    (*step)();
  });
}

}  // namespace lanternby::room
