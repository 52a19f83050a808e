/*
 * Keeps two short texts in step with a presence connection: the number of people here and the
 * user's own activity line. The constructor builds the badge, installs the handlers, connects, and
 * then joins the remembered room or watches the lobby. Handlers change the count text or the
 * own-seat fields, and renderOwnLine turns those fields into text, as does a repeating timer.
 */
#include "pill.h"

#include "interface/core/host/drag_region.h"
#include "interface/core/vocabulary/glyphs.h"
#include "interface/core/vocabulary/remembered_choices.h"
#include "interface/pill/pill_text.h"

namespace lanternby {

Pill::Pill(Platform& platform, NodeId container, AuthSessionManager& auth)
    : Region(platform), m_platform(platform), m_presence(platform, auth) {
  m_here = el("span", {{"class", "pill__here"}});
  m_mine = el("span", {{"class", "pill__mine"}});
  ui::Element badge = el(
      "div", {{"class", "pill glass"}},
      {icon(glyphs::kPeople, "0 0 24 24", "pill__glyph"), m_here, el("span", {{"class", "pill__dot"}}, {"·"}), m_mine});
  markDragRegion(badge);
  setRoot(badge);
  mount(adopt(container));

  presence::PresenceHandlers handlers;
  handlers.welcome = [this](const std::vector<presence::Occupant>& occupants, const std::string& ownId,
                            const std::vector<std::string>&, const presence::Cooldowns&, double) {
    m_ownId = ownId;
    m_here.setText(hereText(static_cast<std::int64_t>(occupants.size())));
    // A welcome replaces the whole picture, so an earlier seat must not survive when the user is
    // no longer among the occupants.
    clearOwn();
    for (const presence::Occupant& occupant : occupants)
      if (occupant.id == m_ownId) setOwn(occupant);
    renderOwnLine();
  };
  handlers.sat = [this](const presence::Occupant& occupant) {
    adjustCount(+1);
    if (occupant.id == m_ownId) {
      setOwn(occupant);
      renderOwnLine();
    }
  };
  handlers.updated = [this](const presence::Occupant& occupant) {
    if (occupant.id != m_ownId) return;
    setOwn(occupant);
    renderOwnLine();
  };
  handlers.youSat = [this](const presence::Occupant& occupant) {
    setOwn(occupant);
    renderOwnLine();
  };
  handlers.left = [this](const std::string& personId, const std::optional<std::string>&) {
    adjustCount(-1);
    if (personId != m_ownId) return;
    clearOwn();
    renderOwnLine();
  };
  handlers.activity = [this](const std::string& personId, const Activity& activity) {
    if (personId != m_ownId) return;
    // Only the kind changes; m_ownSince stays, so the duration runs on.
    m_ownKind = activity.kind;
    renderOwnLine();
  };
  handlers.lobby = [this](const std::vector<presence::LobbyRoom>& rooms) {
    std::optional<std::string> place = lastRoomStore(m_platform.storage).get();
    if (!place) return;
    for (const presence::LobbyRoom& room : rooms)
      if (room.id == *place) return void(m_here.setText(hereText(room.count)));
  };
  m_presence.on(std::move(handlers));
  m_presence.connect();
  if (std::optional<std::string> place = lastRoomStore(platform.storage).get()) {
    m_presence.joinRoom(*place);
  } else {
    m_presence.watchLobby();
  }
  renderOwnLine();
  // Without this the shown minutes would stand still between events.
  every(kOwnLineRefreshMs, [this] { renderOwnLine(); });
}

Pill::~Pill() {
  // The timer's callback reads members that are destroyed before the Region base, so it is stopped
  // first.
  timers().clear();
  m_presence.close();
}

// The displayed text is the only store of the count. Before a welcome it is empty and reads as 0,
// so a step of +1 gives "1 here".
void Pill::adjustCount(int step) { m_here.setText(hereText(readHereCount(m_here.text()) + step)); }

void Pill::setOwn(const presence::Occupant& occupant) {
  m_ownSince = occupant.since;
  m_ownKind = occupant.activity.kind;
}

void Pill::clearOwn() {
  m_ownSince.reset();
  m_ownKind.reset();
}

void Pill::renderOwnLine() { m_mine.setText(ownLineText(m_ownSince, m_ownKind, m_platform.clock.nowMs())); }

}  // namespace lanternby
