/*
 * Builds the place carousel and keeps it in step with the presence channel, from loading the room
 * manifests to handing the chosen place id to the caller. Portals are built once into m_portals
 * and keep their index for life; m_shown lists the indices on the track, and m_active is a
 * position in m_shown. Lists pass through applyList(), which picks an active portal and calls
 * moveFocus(); keys, wheel, swipes and clicks also end there. moveFocus() sets the rails, lays the
 * shared foreground over the active disc and prepares the porthole. A click on the active portal
 * goes through choose() to enter().
 */
#include "lobby.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "interface/core/host/host.h"
#include "interface/core/host/drag_region.h"
#include "interface/core/vocabulary/glyphs.h"
#include "interface/core/service/service_boundary.h"

namespace lanternby {

namespace {

using presence::ConnectivityPhase;
using presence::ConnectivityStatus;
using presence::LobbyRoom;

// The community's mark, drawn filled in the current text colour.
constexpr char kCommunityMark[] =
    "M54.2 4A52.8 52.8 0 0 0 41.1 0a36 36 0 0 0-1.7 3.4 49 49 0 0 0-14.8 0A36 36 0 0 0 22.9 0 52.9 52.9 0 0 0 9.8 "
    "4C1.5 16.3-.8 28.3.4 40.1a53.2 53.2 0 0 0 16.1 8.1 38.8 38.8 0 0 0 3.4-5.6 34.4 34.4 0 0 1-5.4-2.6l1.3-1a38 38 0 "
    "0 0 32.4 0l1.3 1a34.6 34.6 0 0 1-5.4 2.6 38.5 38.5 0 0 0 3.4 5.6 53 53 0 0 0 16.1-8.1C65 26.4 61.5 14.5 54.2 "
    "4ZM21.4 "
    "32.8c-3.1 0-5.7-2.9-5.7-6.4s2.5-6.4 5.7-6.4 5.7 2.9 5.7 6.4-2.5 6.4-5.7 6.4Zm21.2 0c-3.1 "
    "0-5.7-2.9-5.7-6.4s2.5-6.4 "
    "5.7-6.4 5.7 2.9 5.7 6.4-2.5 6.4-5.7 6.4Z";

// Rounds to hundredths of a pixel before formatting: 12.3456 becomes 12.35 and is written as
// "12.350000px", since std::to_string prints six decimals.
std::string px(double value) { return std::to_string(std::lround(value * 100) / 100.0) + "px"; }

}  // namespace

// Collects the room ids, loads their manifests and constructs the Lobby in the callback. The
// request travels inside that callback, so the stage, places and hooks stay alive while loading
// runs.
void mountLobby(Platform& platform, LobbyRequest request, std::function<void(std::unique_ptr<Screen>)> done) {
  std::vector<std::string> roomIds;
  for (const Place& place : request.places) roomIds.push_back(place.roomId);
  // Copied out first because the request is moved into the callback within the same call. Argument
  // evaluation order is not fixed, so reading request.signal there could find it already emptied.
  std::shared_ptr<AbortSignal> signal = request.signal;
  loadPortalRooms(platform, roomIds, signal,
                  [&platform, request = std::move(request),
                   done = std::move(done)](std::map<std::string, room::RoomManifest> rooms) mutable {
                    done(std::make_unique<Lobby>(platform, std::move(request), std::move(rooms)));
                  });
}

Lobby::Lobby(Platform& platform, LobbyRequest request, std::map<std::string, room::RoomManifest> rooms)
    : Region(platform), m_platform(platform), m_request(std::move(request)), m_rooms(std::move(rooms)) {
  // A working copy that applyList() clears after the first live list, so the preference steers the
  // choice only until then.
  m_preferred = m_request.preferredRoomId;
  build();
}

Lobby::~Lobby() {
  // What runs on its own (the entry, the focus move, the porthole) stops before the nodes go.
  m_destroyed = true;
  // Ends a pending plain entry or a running crossing, so the enter callback is not called for a
  // lobby that is gone.
  m_entry.reset();
  m_focusAnimation.clear();
  // Preparation ends before the view is dropped, so no new view can be delivered into m_porthole
  // after the reset.
  cancelPorthole();
  m_porthole.reset();
  m_recovery.reset();
  timers().clear();
}

// Creates the static nodes, then the portals, then the first list, and connects presence last. The
// order matters: applyList() uses the track, the announcer, the recovery panel and the finished
// m_portals.
void Lobby::build() {
  m_announcer = el("div", {{"class", "visually-hidden"}, {"aria-live", "polite"}, {"aria-atomic", "true"}});
  ui::Element atmosphere = el("div", {{"class", "lobby__atmosphere"}, {"aria-hidden", "true"}},
                              {el("div", {{"class", "lobby__stars"}}), el("div", {{"class", "lobby__horizon"}}),
                               el("div", {{"class", "lobby__floor"}}), el("div", {{"class", "lobby__grain"}})});
  ui::Element heading = el("h1", {{"class", "lobby__heading"}}, {"Places"});
  ui::Element headingCopy = el("div", {{"class", "lobby__heading-copy"}}, {heading});
  ui::Element header = el("header", {{"class", "lobby__header"}}, {headingCopy});
  m_track = el("div", {{"class", "portal-carousel__track"}});
  ui::Element carousel =
      el("div", {{"class", "portal-carousel"}, {"role", "group"}, {"aria-label", "Places you can enter"}}, {m_track});
  ui::Element main = el("main", {{"class", "lobby__main"}}, {carousel});
  m_foregroundImage = el("div", {{"class", "portal-foreground__image"}});
  m_foregroundDepth = el("div", {{"class", "portal-foreground__depth"}});
  // One foreground serves all portals. It starts hidden, and placeForeground() shows it once there
  // is an active portal with a picture.
  m_foreground =
      el("div", {{"class", "portal-foreground"}, {"aria-hidden", "true"}, {"hidden", true}},
         {el("div", {{"class", "portal-foreground__surface"}},
             {m_foregroundImage, el("div", {{"class", "portal-foreground__shade"}}), m_foregroundDepth,
              el("div", {{"class", "portal-foreground__glint"}}), el("div", {{"class", "portal-foreground__rim"}})})});

  // An owned copy, captured by value in the click handler, because this local is gone when the
  // click comes.
  std::string community(service::communityUrl());
  ui::Element mark = icon({kCommunityMark}, "0 0 64 48", "community-chip__mark");
  mark.setAttr("fill", "currentColor").setAttr("stroke", "none").setAttr("aria-hidden", "true");
  ui::Element chip = el("button",
                        {{"type", "button"},
                         {"class", "community-chip"},
                         {"title", "Join the Lanternby community on Discord"},
                         {"aria-label", "Join the Lanternby community on Discord. Opens in your browser."},
                         {"onclick", [this, community] { openOutsideAddress(m_platform, community); }}},
                        {mark, el("span", {{"class", "community-chip__label"}}, {"Community"}),
                         el("span", {{"class", "community-chip__arrow"}, {"aria-hidden", "true"}}, {"↗"})});

  m_root = el("div", {{"class", "lobby"}, {"data-place-count", "0"}},
              {m_announcer, atmosphere, header, main, m_foreground, chip});
  m_root.setStyle("--portal-image-scale", kPortalImageScale);
  for (ui::Element part : {m_root, header, headingCopy, heading, main}) markDragRegion(part);

  setRoot(m_root);
  mount(adopt(m_request.stage));

  presence::PresenceClient* presence = m_request.presence;
  // Must exist before the first applyList() and before the presence handlers, which call it
  // without a null check. The retry captures only the client pointer, and that may be null.
  m_recovery = std::make_unique<PresenceRecoveryPanel>(
      m_platform, m_root.id(), PresenceRecoveryPanel::Options{.context = RecoveryContext::Lobby, .onRetry = [presence] {
                                                                if (presence) presence->retry();
                                                              }});

  // A place whose manifest is not in the map is skipped. After this loop m_portals does not grow
  // again, so indices and Portal pointers stay valid for the life of the lobby.
  for (const Place& place : m_request.places) {
    auto room = m_rooms.find(place.roomId);
    if (room != m_rooms.end()) m_portals.push_back(buildPortal(place, room->second));
  }

  // Listens on the document, so the arrow keys work wherever the keyboard focus is; onKey()
  // filters out form fields.
  listen(kDocumentTarget, "keydown", [this](DomEvent& e) { onKey(e); });
  // Not passive, because onWheel() calls preventDefault(), which a passive listener may not do.
  listen(m_root, "wheel", [this](DomEvent& e) { onWheel(e); }, {.passive = false});
  listen(m_root, "pointerdown", [this](DomEvent& e) { onPointerDown(e); });
  listen(m_root, "pointerup", [this](DomEvent& e) { onPointerUp(e); });
  // The foreground has pixel positions copied from the active disc, so a resize has to measure the
  // disc again.
  listen(kWindowTarget, "resize", [this](DomEvent&) { placeForeground(false, {}, 0); });

  // A first list before any presence data: the first place alone, as recommended.
  std::vector<LobbyRoom> first;
  if (!m_request.places.empty()) {
    const Place& place = m_request.places.front();
    first.push_back(LobbyRoom{place.id, place.roomId, place.name, 0, 0, false, true});
  }
  // If the first place has no portal, applyList() would take it for an unknown place and report an
  // incompatible list. An empty list is applied instead and shows the empty message.
  bool firstHasPortal = !first.empty() && std::any_of(m_portals.begin(), m_portals.end(),
                                                      [&](const Portal& p) { return p.place.id == first.front().id; });
  applyList(firstHasPortal ? first : std::vector<LobbyRoom>{}, false);

  if (presence) {
    // The client can outlive the lobby and still hold these handlers. The token is checked first,
    // before the handler reads a member through this.
    auto alive = m_liveness.token();
    presence::PresenceHandlers handlers;
    handlers.lobby = [this, alive](const std::vector<LobbyRoom>& rooms) {
      if (alive.isAlive() && !m_destroyed) applyList(rooms, true);
    };
    handlers.status = [this, alive](const ConnectivityStatus& status) {
      if (alive.isAlive() && !m_destroyed) applyStatus(status);
    };
    // Handlers go in before the watch request, so the first list finds its receiver.
    presence->on(std::move(handlers));
    presence->watchLobby();
  }
}

// Builds the nodes and listeners of one portal. The result must be appended to m_portals right
// away, because the handlers capture the index it will get there.
Lobby::Portal Lobby::buildPortal(const Place& place, const room::RoomManifest& room) {
  Portal portal{place, room};
  // A manifest without a plate makes a closed portal: it is listed and named, but its button is
  // disabled and there is no picture to show.
  bool closed = !room.plate;
  ui::Element image = el("span", {{"class", "portal__image"}});
  ui::Element reflection = el("span", {{"class", "portal__reflection"}, {"aria-hidden", "true"}});
  if (room.plate) {
    image.setStyle("background-image", cssUrl(*room.plate));
    reflection.setStyle("background-image", cssUrl(*room.plate));
  }
  portal.disc = el("span", {{"class", "portal__disc"}},
                   {image, el("span", {{"class", "portal__shade"}}), el("span", {{"class", "portal__glint"}}),
                    el("span", {{"class", "portal__rim"}})});
  portal.count = el("span", {{"class", "portal__count"}}, {kCheckingText});
  ui::Element presenceLine = el("span", {{"class", "portal__presence"}},
                                {icon(glyphs::kPeople, "0 0 24 24", "portal__presence-glyph"), portal.count});
  ui::Element label =
      el("span", {{"class", "portal__label"}}, {el("span", {{"class", "portal__name"}}, {place.name}), presenceLine});
  // An index and not a pointer, because m_portals may reallocate while build() is still adding
  // portals.
  std::size_t index = m_portals.size();
  portal.button =
      el("button",
         {{"type", "button"},
          {"class", closed ? "portal portal--closed" : "portal"},
          {"aria-label", closed ? place.name + ", not yet open" : "Enter " + place.name},
          {"disabled", closed},
          {"data-place-id", place.id},
          {"onclick", [this, index] { choose(index); }}},
         {el("span", {{"class", "portal__halo"}, {"aria-hidden", "true"}}), portal.disc, reflection, label});
  // Only the active portal answers to hover and focus. The porthole is told only when it belongs
  // to this same portal, as it may be absent or still attached to another one.
  auto approach = [this, index](bool near) {
    Portal* active = activePortal();
    if (!active || &m_portals[index] != active) return;
    m_foreground.toggleClass("portal-foreground--approached", near);
    if (m_porthole && m_portholePortal == index) m_porthole->approach(near);
  };
  listen(portal.button, "pointerenter", [approach](DomEvent&) { approach(true); });
  listen(portal.button, "focus", [approach](DomEvent&) { approach(true); });
  listen(portal.button, "pointerleave", [approach](DomEvent&) { approach(false); });
  listen(portal.button, "blur", [approach](DomEvent&) { approach(false); });
  return portal;
}

// --- lists and counts ---

void Lobby::applyList(const std::vector<LobbyRoom>& rooms, bool live) {
  // Points into the caller's list, valid for this call only. With a duplicate id emplace keeps the
  // first entry.
  std::map<std::string, const LobbyRoom*> listed;
  for (const LobbyRoom& room : rooms) listed.emplace(room.id, &room);
  // All ids are checked before anything changes, so a list with one unknown place is refused whole
  // and the lobby keeps its former counts and order.
  for (const LobbyRoom& room : rooms) {
    bool known =
        std::any_of(m_portals.begin(), m_portals.end(), [&](const Portal& p) { return p.place.id == room.id; });
    if (!known) {
      m_recovery->incompatible();
      return;
    }
  }

  std::set<std::size_t> before(m_shown.begin(), m_shown.end());
  std::vector<std::size_t> shown;
  // Walks m_portals, not the received list, so the track keeps the order of the request's places
  // whatever order the server sends.
  for (std::size_t i = 0; i < m_portals.size(); ++i)
    if (listed.contains(m_portals[i].place.id)) shown.push_back(i);
  // Read before m_shown is replaced, because m_active is a position in the old list. The id
  // survives an empty track, so a place can regain the focus when it comes back.
  Portal* previous = activePortal();
  if (previous) m_previousActiveId = previous->place.id;
  m_shown = shown;
  m_root.setAttr("data-place-count", std::to_string(m_shown.size()));

  if (m_shown.empty()) {
    m_active = -1;
    showEmpty();
  } else {
    std::vector<NodeId> buttons;
    for (std::size_t i : m_shown) buttons.push_back(m_portals[i].button.id());
    // The buttons are reused. A portal that leaves the list is taken off the track but stays in
    // m_portals, ready to return.
    m_platform.dom.replaceChildren(m_track.id(), buttons);
  }

  for (std::size_t i : m_shown) {
    Portal& portal = m_portals[i];
    const LobbyRoom& room = *listed.at(portal.place.id);
    portal.status = room;
    portal.full = room.full;
    portal.recommended = room.recommended;
    // Open means there is a picture and a free seat. The button, the porthole and enter() all
    // depend on this flag.
    portal.open = portal.room.plate && !portal.full;
    portal.count.setText(live ? countText(room.count, room.full) : kCheckingText);
    if (portal.open) {
      portal.button.removeAttr("disabled");
    } else {
      portal.button.setAttr("disabled", "");
    }
    // Quiet needs a live count of zero; the zero in the first list is only a placeholder.
    portal.button.toggleClass("portal--quiet", live && room.count == 0);
    portal.button.toggleClass("portal--full", portal.full);
    portal.button.toggleClass("portal--recommended", portal.recommended && !portal.full);
  }

  // Compares with what was on the track before. If the first place was shown alone and the first
  // live list has three, two arrivals are announced. Filling an empty track is not announced.
  if (live && !before.empty()) {
    std::vector<std::size_t> arrived;
    for (std::size_t i : m_shown)
      if (!before.contains(i)) arrived.push_back(i);
    if (arrived.size() == 1) announce(m_portals[arrived.front()].place.name + " has opened.");
    if (arrived.size() > 1) announce(std::to_string(arrived.size()) + " more rooms have opened.");
    for (std::size_t i : arrived) {
      ui::Element button = m_portals[i].button;
      button.addClass("portal--arriving");
      // The button is captured by value, so the timer does not depend on this loop or on the
      // portal still being listed.
      after(kArrivingMs, [button]() mutable { button.removeClass("portal--arriving"); });
    }
  }

  if (!m_shown.empty()) {
    auto find = [&](auto&& rule) -> std::optional<int> {
      for (std::size_t k = 0; k < m_shown.size(); ++k)
        if (rule(m_portals[m_shown[k]])) return static_cast<int>(k);
      return std::nullopt;
    };
    std::optional<int> choice;
    // The rules run from strongest to weakest: the preferred place, the recommended one until a
    // live list has been applied, the place active before, the recommended one, then the first
    // with room. Each skips full places. If all are full, position 0 becomes active and cannot be
    // entered.
    if (m_preferred) choice = find([&](const Portal& p) { return p.place.id == *m_preferred && !p.full; });
    if (!choice && !m_hadLiveList) choice = find([](const Portal& p) { return p.recommended && !p.full; });
    if (!choice && m_previousActiveId)
      choice = find([&](const Portal& p) { return p.place.id == *m_previousActiveId && !p.full; });
    if (!choice) choice = find([](const Portal& p) { return p.recommended && !p.full; });
    if (!choice) choice = find([](const Portal& p) { return !p.full; });
    if (!choice) choice = 0;
    int previousIndex = m_active;
    m_active = -1;  // the track was refilled: every rail is given again
    moveFocus(*choice, m_hadLiveList && previousIndex >= 0);
  }

  if (live) {
    // Done after the choice, which still had to see this as the first live list. From here on the
    // previously active place outranks the recommended one.
    m_preferred.reset();
    m_hadLiveList = true;
    // Writes the counts again with the connection state, as a list can be applied while the phase
    // is not Live.
    refreshCountLines();
  }
}

// Replaces the track's children with one message, hides the foreground and stops a porthole being
// prepared. The caller has already set m_active to -1.
void Lobby::showEmpty() {
  ui::Element empty = el("div", {{"class", "portal-empty"}},
                         {el("span", {{"class", "portal-empty__mark"}, {"aria-hidden", "true"}}, {"◇"}),
                          el("p", {{"class", "portal-empty__text"}}, {"No places are open just yet."})});
  NodeId node = empty.id();
  m_platform.dom.replaceChildren(m_track.id(), std::span<const NodeId>(&node, 1));
  m_foreground.setAttr("hidden", "");
  cancelPorthole();
}

void Lobby::applyStatus(const ConnectivityStatus& status) {
  m_status = status;
  m_recovery->update(status);
  refreshCountLines();
}

// Before the first live list there is no count to show, so the text tells only the connection
// state. Afterwards the last known count stays and gets a suffix unless the phase is Live, as in
// "2 people here · Updating…".
std::string Lobby::countLine(const Portal& portal) const {
  if (!m_hadLiveList) {
    if (m_status.phase == ConnectivityPhase::Unavailable) return "Can’t update right now";
    if (m_status.phase == ConnectivityPhase::Checking) return kCheckingText;
    return "Still connecting…";
  }
  std::string line = portal.status ? countText(portal.status->count, portal.status->full) : countText(0, false);
  if (m_status.phase == ConnectivityPhase::Live) return line;
  if (m_status.phase == ConnectivityPhase::Unavailable) return line + " · Update paused";
  return line + " · Updating…";
}

void Lobby::refreshCountLines() {
  for (std::size_t i : m_shown) m_portals[i].count.setText(countLine(m_portals[i]));
}

// The announcer is a polite live region, so screen readers speak the new text without
// interrupting.
void Lobby::announce(const std::string& text) { m_announcer.setText(text); }

// --- focus ---

Lobby::Portal* Lobby::activePortal() {
  // Covers both -1 and a position past the end of a shorter list, so callers need only test for
  // null.
  if (m_active < 0 || m_active >= static_cast<int>(m_shown.size())) return nullptr;
  return &m_portals[m_shown[static_cast<std::size_t>(m_active)]];
}

std::optional<std::string> Lobby::activePlaceForTesting() const {
  if (m_active < 0 || m_active >= static_cast<int>(m_shown.size())) return std::nullopt;
  return m_portals[m_shown[static_cast<std::size_t>(m_active)]].place.id;
}

bool Lobby::reducedMotion() { return m_platform.page.matchesMedia("(prefers-reduced-motion: reduce)"); }

// Makes the portal at this position in m_shown active. An index out of range is clamped, and an
// empty track is left alone. Calling it with the current index still refreshes the rails and the
// foreground.
void Lobby::moveFocus(int index, bool animated) {
  if (m_shown.empty()) return;
  index = std::clamp(index, 0, static_cast<int>(m_shown.size()) - 1);
  std::optional<Rect> from;
  double fromShade = 0;
  bool changed = index != m_active;
  if (changed) {
    cancelPorthole();
    if (m_porthole) m_porthole->conceal();
    if (Portal* old = activePortal()) {
      // Measured before m_active changes, since afterwards activePortal() would return the new
      // portal. With no old portal, from stays empty and the move is not animated.
      from = old->disc.rect();
      fromShade = railFor(m_active - index).depthShade;
    }
  }
  m_active = index;
  applyRails();
  bool animate = animated && changed && from && !reducedMotion();
  placeForeground(animate, from, fromShade);
  if (animate) {
    m_root.addClass("lobby--focus-moving");
    // A new animated move replaces the running timer. If one starts 200 ms into another, the
    // moving state ends at 660 ms and not at 460.
    timers().cancel(m_focusMove);
    m_focusMove = after(kFocusMoveMs, [this] {
      m_root.removeClass("lobby--focus-moving");
      preparePorthole();
      // The remembered click is cleared before it is replayed, so it counts once. It passes
      // through all the checks of choose() again, because the portal may have filled up or left
      // the list meanwhile.
      if (auto clicked = std::exchange(m_clickedDuringMove, std::nullopt)) choose(*clicked);
    });
  } else {
    preparePorthole();
  }
}

void Lobby::applyRails() {
  for (std::size_t k = 0; k < m_shown.size(); ++k) {
    Portal& portal = m_portals[m_shown[k]];
    // Signed distance from the active portal: with position 1 active, positions 0, 1 and 2 get -1,
    // 0 and 1.
    int offset = static_cast<int>(k) - m_active;
    Rail rail = railFor(offset);
    portal.button.setAttr("data-rail", rail.name);
    portal.button.toggleClass("portal--active", offset == 0);
    if (offset == 0) {
      portal.button.setAttr("aria-current", "true");
    } else {
      portal.button.removeAttr("aria-current");
    }
    // Full portals leave the tab order even when their rail is reachable, just as step() passes
    // over them.
    portal.button.setAttr("tabindex", rail.reachable && !portal.full ? "0" : "-1");
    if (rail.reachable) {
      portal.button.removeAttr("aria-hidden");
    } else {
      portal.button.setAttr("aria-hidden", "true");
    }
    if (!portal.room.plate) continue;  // keeps "not yet open"
    std::string label = portal.full   ? portal.place.name + ", full for now"
                        : offset == 0 ? "Enter " + portal.place.name
                                      : "Focus " + portal.place.name;
    portal.button.setAttr("aria-label", label);
  }
}

// Lays the foreground over the active disc and, when asked, animates it there from an earlier
// rectangle. The final position is set at once; the animation only transforms away from it and
// back.
void Lobby::placeForeground(bool animated, std::optional<Rect> from, double fromShade) {
  Portal* active = activePortal();
  if (!active || !active->room.plate) {
    m_foreground.setAttr("hidden", "");
    return;
  }
  Rect lobby = m_root.rect();
  Rect disc = active->disc.rect();
  m_foreground.removeAttr("hidden");
  // Both rectangles are measured in the same space, so the difference is the offset inside the
  // lobby.
  m_foreground.setStyle("left", px(disc.left - lobby.left));
  m_foreground.setStyle("top", px(disc.top - lobby.top));
  m_foreground.setStyle("width", px(disc.width));
  m_foreground.setStyle("height", px(disc.height));
  m_foregroundImage.setStyle("background-image", cssUrl(*active->room.plate));
  // Stops an earlier flight even when the new placement is not animated, so a resize does not
  // leave the foreground travelling towards an old position.
  m_focusAnimation.clear();
  // The width check also guards the division below when the disc has no layout.
  if (!animated || !from || disc.width <= 0) return;
  double scale = from->width / disc.width;
  double dx = from->left - disc.left, dy = from->top - disc.top;
  double shade = m_platform.page.devicePixelRatio() <= 1.25 ? 0 : fromShade;
  AnimationOptions options{.durationMs = kFocusMoveMs, .easing = kFocusEasing};
  // With the origin at the top left corner, translation and scale can be worked out separately.
  // From a disc 100 wide at left 300 to one 200 wide at left 500, the flight starts at -200px and
  // scale 0.5.
  std::string fly = "[{\"transformOrigin\":\"0 0\",\"transform\":\"translate(" + px(dx) + "," + px(dy) + ") scale(" +
                    std::to_string(scale) + ")\"},{\"transformOrigin\":\"0 0\",\"transform\":\"none\"}]";
  Dom& dom = m_platform.dom;
  AnimationId flight = dom.animate(m_foreground.id(), fly, options, {});
  AnimationId fade =
      dom.animate(m_foregroundDepth.id(), "[{\"opacity\":" + std::to_string(shade) + "},{\"opacity\":0}]", options, {});
  // Clearing m_focusAnimation runs both cancellations.
  m_focusAnimation += Registration([&dom, flight] { dom.cancelAnimation(flight); });
  m_focusAnimation += Registration([&dom, fade] { dom.cancelAnimation(fade); });
}

// Clearing ends whichever stage is pending: a frame, the idle wait or the hook's own preparation.
void Lobby::cancelPorthole() { m_portholePreparation.clear(); }

// Gives the active portal its live view, by moving the present one or by starting a new one in
// stages. Without the hook, or when the portal is not open, the picture simply stays.
void Lobby::preparePorthole() {
  Portal* active = activePortal();
  if (!active || !active->open || !m_request.hooks.createPorthole) return;
  std::size_t index = m_shown[static_cast<std::size_t>(m_active)];
  // Different places may use the same room, so a view that already shows it only moves to the new
  // disc.
  if (m_porthole && m_porthole->shows(active->room)) {
    m_porthole->retarget(active->disc.id());
    m_porthole->reveal();
    // Removed before it is added below, because the old and the new portal can be the same one.
    if (m_portholePortal) m_portals[*m_portholePortal].button.removeClass("portal--rendered");
    m_portholePortal = index;
    active->button.addClass("portal--rendered");
    return;
  }
  if (m_portholePortal) m_portals[*m_portholePortal].button.removeClass("portal--rendered");
  // Has to be empty before a new preparation, because the delivery below discards its view when
  // m_porthole is already set.
  m_porthole.reset();
  m_portholePortal.reset();
  // Two frames and an idle moment, so the focus move is never slowed by the view's start.
  m_portholePreparation += m_platform.scheduler.nextFrame([this, index](double) {
    m_portholePreparation += m_platform.scheduler.nextFrame([this, index](double) {
      m_portholePreparation += m_platform.scheduler.whenIdle(
          [this, index](bool) {
            Portal* current = activePortal();
            // The focus may have moved since the first frame was requested, so the portal is
            // looked up again and must still be the active one at rest.
            if (!current || &m_portals[index] != current || focusMoving()) return;
            m_portholePreparation += m_request.hooks.createPorthole(
                current->disc.id(), current->room,
                [this, index, alive = m_liveness.token()](std::unique_ptr<PortholeView> view) {
                  // A view that finishes for a portal no longer active is destroyed here.
                  if (!alive.isAlive() || m_destroyed || !view) return;
                  Portal* now = activePortal();
                  if (!now || &m_portals[index] != now || focusMoving() || m_porthole) return;
                  m_porthole = std::move(view);
                  m_portholePortal = index;
                  now->button.addClass("portal--rendered");
                  m_porthole->reveal();
                });
          },
          kPortholeIdleTimeoutMs, kPortholeIdleFallbackMs);
    });
  });
}

// --- choosing and entering ---

void Lobby::choose(std::size_t portalIndex) {
  if (m_destroyed || m_entering) return;
  // A swipe can be followed by a click from the same touch, which would otherwise choose the
  // portal under the finger. The start value of -1e18 lets the first click through.
  if (m_platform.clock.monotonicMs() - m_swipedAtMs < kClickAfterSwipeMs) return;
  Portal& portal = m_portals[portalIndex];
  if (portal.full) return;
  auto position = std::find(m_shown.begin(), m_shown.end(), portalIndex);
  if (position == m_shown.end()) return;
  int index = static_cast<int>(position - m_shown.begin());
  if (index != m_active) {
    moveFocus(index, m_hadLiveList);
    portal.button.focus(true);
    return;
  }
  if (focusMoving()) {
    m_clickedDuringMove = portalIndex;
    return;
  }
  enter(portal);
}

// Starts the one entry a lobby makes. m_entering is not set back anywhere, so later clicks, keys
// and swipes do nothing.
void Lobby::enter(Portal& portal) {
  if (!portal.open || portal.full || !portal.room.plate || m_destroyed || m_entering) return;
  m_entering = true;
  Rect disc = portal.disc.rect();
  Rect lobby = m_root.rect();
  // The disc's centre relative to the lobby: a disc 200 wide at left 300 in a lobby at left 0
  // gives 400px.
  m_root.setStyle("--entry-x", px(disc.left + disc.width / 2 - lobby.left));
  m_root.setStyle("--entry-y", px(disc.top + disc.height / 2 - lobby.top));
  m_root.addClass("lobby--entering");
  m_root.setAttr("aria-busy", "true");
  portal.button.addClass("portal--departing");
  // Asked for before the wait, so the room's preparation overlaps with the entry effect.
  if (m_request.presence) m_request.presence->prepareRoom(portal.place.id);

  std::string placeId = portal.place.id;
  auto enterNow = [this, placeId, alive = m_liveness.token()] {
    if (!alive.isAlive() || m_destroyed) return;
    if (m_request.enter) m_request.enter(placeId);
  };
  bool hadView = static_cast<bool>(m_porthole);
  // Without a view the plain entry takes 180 ms. With a view, but with reduced motion or no
  // crossing hook, it takes 620 ms. Otherwise the crossing decides when enterNow runs.
  if (!hadView || reducedMotion() || !m_request.hooks.startCrossing) {
    m_root.addClass("lobby--entering-plain");
    m_entry = m_platform.scheduler.after(hadView ? kPlainEntryAfterPortholeMs : kPlainEntryMs, enterNow);
    return;
  }
  m_entry = m_request.hooks.startCrossing(*m_porthole, portal.place, enterNow);
}

// --- navigation ---

void Lobby::step(int direction) {
  if (m_shown.size() < 2 || m_active < 0) return;
  std::vector<bool> full;
  for (std::size_t i : m_shown) full.push_back(m_portals[i].full);
  std::optional<int> next = stepIndex(full, m_active, direction);
  if (!next) return;
  moveFocus(*next, true);
  if (Portal* active = activePortal()) active->button.focus(true);
}

void Lobby::onKey(DomEvent& event) {
  // Combinations with Alt, Ctrl or Meta are left to the browser or host.
  if (m_entering || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.key != "ArrowLeft" && event.key != "ArrowRight") return;
  std::string tag = m_platform.dom.tagName(event.target);
  if (tag == "input" || tag == "textarea" || tag == "select") return;
  if (!m_root.isConnected()) return;
  event.preventDefault();
  step(event.key == "ArrowRight" ? 1 : -1);
}

void Lobby::onWheel(DomEvent& event) {
  if (m_shown.size() < 2) return;
  // Called before the entry check, so the page does not scroll during an entry either. With fewer
  // than two places the wheel keeps its normal effect.
  event.preventDefault();
  if (m_entering) return;
  int direction = m_wheel.add(event.deltaX, event.deltaY, m_platform.clock.monotonicMs());
  if (direction) step(direction);
}

void Lobby::onPointerDown(DomEvent& event) {
  if (event.pointerType != "touch") return;
  m_swipeStart = std::pair{event.clientX, event.clientY};
}

void Lobby::onPointerUp(DomEvent& event) {
  if (event.pointerType != "touch" || !m_swipeStart) return;
  // Taken out and cleared in one step, so each touch start is used for one release at most.
  auto [x, y] = *std::exchange(m_swipeStart, std::nullopt);
  int direction = swipeStep(event.clientX - x, event.clientY - y);
  if (!direction || m_entering) return;
  // Noted even if step() finds nowhere to go, so the click after a swipe at the end of the track
  // is ignored too. A movement too small for a step returns earlier and stays a tap.
  m_swipedAtMs = m_platform.clock.monotonicMs();
  step(direction);
}

}  // namespace lanternby
