/*
 * Keeps the portraits of the people in the room: who is shown, on which seat, and how they come,
 * go and move. Animated arrivals pass through a queue that lets them in one at a time, while
 * immediate ones and those on a hidden page skip it. A person is either queued or shown, so
 * updates and lookups consult both places. Leaving or moving takes the record out of the shown map
 * at once and parks the old disc in a retiring map until its fade ends, so queries never report
 * someone who is merely fading out.
 */
#include "occupant_layer.h"

#include <algorithm>
#include <map>

#include "css_number.h"
#include "portrait.h"

namespace lanternby::room {

using presence::Occupant;

namespace {
constexpr char kFadeCurve[] = "cubic-bezier(0.4, 0, 0.5, 1)";
std::string fadeTransition(double ms) { return "opacity " + cssNumber(ms) + "ms " + kFadeCurve; }
}  // namespace

// One person's disc on one seat.
class OccupantLayer::Disc : public ui::Region {
 public:
  Disc(Platform& platform, const Occupant& who, const Seat& seat, std::function<void()> onClick)
      : Region(platform), m_seat(seat) {
    ui::Element picture;
    if (who.avatarUrl) {
      // The picture has an empty alt because the button's own aria-label, set in showPresence,
      // already names the person.
      picture = el("img", {{"class", "seat__disc"},
                           {"src", *who.avatarUrl},
                           {"alt", ""},
                           {"draggable", "false"},
                           {"decoding", "async"}});
    } else {
      picture =
          el("span", {{"class", "seat__disc seat__disc--initials"}, {"aria-hidden", "true"}}, {initialsOf(who.name)});
      // The colour follows the id so that it survives a change of name; the name serves only when
      // there is no id.
      picture.setStyle("background-color", initialsColour(who.id.empty() ? who.name : who.id));
    }
    m_glyph = el("span", {{"class", "seat__glyph"}, {"aria-hidden", "true"}});
    setRoot(el("button",
               {{"type", "button"},
                {"class", ui::classes({"seat",
                                       seat.glyphSide == Side::Left ? "seat--left" : "seat--right",
                                       {"seat--you", who.you},
                                       "seat--actionable"})},
                {"data-occupant", who.id},
                {"data-seat", seat.id},
                {"onclick", std::move(onClick)}},
               {picture, m_glyph}));
    root().setStyle("z-index", std::to_string(seat.z));
    // These two write to the glyph holder and the root button, so they must come after both exist.
    showActivity(who.activity);
    showPresence(who);
  }

  const Seat& seat() const { return m_seat; }

  // Each kind's glyph is built once and kept: a portrait that lives for hours and changes
  // activity often must not collect a new icon every time.
  void showActivity(const Activity& activity) {
    // On the first use of a kind this inserts an empty element, which the next line fills; later
    // uses find the finished icon. A change of activity within the same kind leaves the glyph
    // alone.
    auto [kept, isNew] = m_glyphIcons.try_emplace(activity.kind);
    if (isNew) kept->second = icon(activityTable(activity.kind).glyph);
    if (m_glyphIcon == kept->second) return;
    if (m_glyphIcon) m_glyphIcon.remove();
    m_glyphIcon = kept->second;
    m_glyph.append(m_glyphIcon);
  }

  void showPresence(const Occupant& who) {
    bool away = who.presence == PresenceState::Away;
    root().setClass("seat--away", away);
    root().setAttr("aria-label",
                   who.you ? "Open your room actions" : "View " + who.name + (away ? ", currently away" : ""));
  }

  void place(const Stage& stage) {
    SeatDisc disc = seatDisc(stage.rect(), m_seat, stage.devicePixelRatio(), stage.standardDensity());
    root()
        .setStyle("width", cssPx(disc.box.diameter))
        .setStyle("height", cssPx(disc.box.diameter))
        .setStyle("transform", "translate(" + cssPx(disc.box.left) + ", " + cssPx(disc.box.top) + ")")
        .setStyle("--ring", cssPx(disc.ringWidth));
  }

  // Without a fade the disc is there at once and later fades out over the usual time; with one
  // it starts transparent and comes in on the next frame.
  void appear(double fadeMs) {
    m_fadeMs = fadeMs > 0 ? fadeMs : kFadeOutMs;
    root().setStyle("opacity", fadeMs > 0 ? "0" : "1").setStyle("transition", fadeTransition(fadeMs));
    // The opacity has to change in a later frame than the one that set it to 0. Set together, the
    // browser would see only the final value and no fade would run.
    nextFrame([this](double) { root().setStyle("transition", fadeTransition(m_fadeMs)).setStyle("opacity", "1"); });
  }

  // Fades out over its own transition; returns that time.
  double disappear() {
    timers().clear();
    root().setStyle("transition", fadeTransition(m_fadeMs)).setStyle("opacity", "0");
    return m_fadeMs;
  }

 private:
  Seat m_seat;
  ui::Element m_glyph;
  ui::Element m_glyphIcon;                        // the one shown
  std::map<ActivityKind, ui::Element> m_glyphIcons;  // at most one per kind
  // Set by appear and used again by disappear, so a disc leaves with the timing it arrived with,
  // or the usual time if it came without a fade.
  double m_fadeMs = kFadeOutMs;
};

OccupantLayer::OccupantLayer(Platform& platform, Stage& stage, std::vector<Seat> seats)
    : Region(platform), m_platform(platform), m_stage(stage) {
  // The map's key is copied before the seat is moved into the value. If two seats share an id, the
  // first is kept.
  for (Seat& seat : seats) m_seats.emplace(seat.id, std::move(seat));
  m_layer = el("div", {{"id", "occupants"}, {"class", "occupants"}});
  setRoot(m_layer);
  own(stage.onResize([this](const StageRect&) { reposition(); }));
}

OccupantLayer::~OccupantLayer() { clear(); }

const Seat* OccupantLayer::seat(const std::string& seatId) const {
  auto it = m_seats.find(seatId);
  return it == m_seats.end() ? nullptr : &it->second;
}

bool OccupantLayer::pageHidden() { return dom().documentHidden(); }

// Someone already shown, or bound for an unknown seat, is ignored. Someone already queued has the
// record refreshed in place and keeps their turn.
void OccupantLayer::add(const Occupant& occupant, bool immediate) {
  if (m_shown.count(occupant.id) || !seat(occupant.seatId)) return;
  auto queued = std::find_if(m_queue.begin(), m_queue.end(), [&](const Occupant& o) { return o.id == occupant.id; });
  if (queued != m_queue.end()) {
    *queued = occupant;
    return;
  }
  if (immediate || pageHidden()) return show(occupant, 0);
  m_queue.push_back(occupant);
  drainQueue();
}

void OccupantLayer::drainQueue() {
  // A non-zero m_joinTimer means a wake-up is already scheduled, so further arrivals just wait in
  // the queue. After a quiet spell m_nextJoinAt lies in the past and the next person enters
  // without delay.
  while (!m_joinTimer && !m_queue.empty()) {
    double now = m_platform.clock.monotonicMs();
    if (m_nextJoinAt > now) {
      m_joinTimer = after(m_nextJoinAt - now, [this] {
        // Must be zeroed before draining again, or the loop condition would stop at once and the
        // queue would stall.
        m_joinTimer = 0;
        drainQueue();
      });
      return;
    }
    Occupant next = std::move(m_queue.front());
    m_queue.pop_front();
    show(next, kFadeInMs);
    // Two people added together therefore enter one stagger apart: the first now, the second when
    // the timer fires.
    m_nextJoinAt = now + kArrivalStaggerMs;
  }
}

void OccupantLayer::show(const Occupant& occupant, double fadeMs) {
  const Seat* where = seat(occupant.seatId);
  if (!where) return;
  std::string id = occupant.id;
  // The click handler captures the id and looks the person up when clicked, so it passes on
  // current activity and presence. Once the person has left, a click on the fading disc finds
  // nothing and does nothing.
  auto disc = std::make_unique<Disc>(m_platform, occupant, *where, [this, id] {
    auto it = m_shown.find(id);
    if (it == m_shown.end()) return;
    Occupant who = it->second.occupant;  // the callback may change the layer
    PersonCallback& callback = who.you ? m_onYouClick : m_onPersonClick;
    if (callback) callback(who);
  });
  disc->place(m_stage);
  disc->mount(m_layer);
  disc->appear(fadeMs);
  // The growing order number records when each disc was shown, which ids() sorts by. A move shows
  // a new disc and so puts the person last among those shown.
  m_shown[id] = Shown{occupant, std::move(disc), m_nextOrder++};
}

void OccupantLayer::retire(std::unique_ptr<Disc> disc, double fadeMs) {
  // The disc is owned by the parameter, so returning here destroys it without waiting for a fade
  // nobody can see.
  if (pageHidden()) return;  // freed at once
  // Taken from the same counter as the display order, so keys stay unique even when one person
  // leaves several fading discs behind.
  std::uint64_t key = m_nextOrder++;
  m_retiring.emplace(key, std::move(disc));
  after(fadeMs, [this, key] { m_retiring.erase(key); });
}

void OccupantLayer::remove(const std::string& id) {
  std::erase_if(m_queue, [&](const Occupant& o) { return o.id == id; });
  auto it = m_shown.find(id);
  if (it == m_shown.end()) return;
  // Ownership leaves the record before the record is erased; otherwise erasing would destroy the
  // disc and cut the fade short.
  std::unique_ptr<Disc> disc = std::move(it->second.disc);
  m_shown.erase(it);
  disc->disappear();
  retire(std::move(disc), kFadeOutMs);
}

void OccupantLayer::removeNow(const std::string& id) {
  std::erase_if(m_queue, [&](const Occupant& o) { return o.id == id; });
  m_shown.erase(id);
}

// The argument must not refer to a record held by this layer, because the removal destroys that
// record before show reads it. An unknown seat leaves the person removed.
void OccupantLayer::replaceNow(const Occupant& occupant) {
  removeNow(occupant.id);
  show(occupant, 0);
}

void OccupantLayer::moveTo(const std::string& id, const std::string& seatId) {
  if (!seat(seatId)) return;
  // A person still waiting has no disc yet, so only the destination changes and their turn in the
  // queue is kept.
  for (Occupant& queued : m_queue)
    if (queued.id == id) {
      queued.seatId = seatId;
      return;
    }
  auto it = m_shown.find(id);
  if (it == m_shown.end() || it->second.occupant.seatId == seatId) return;
  // A copy, since the stored record is erased before the new disc is built from it.
  Occupant moved = it->second.occupant;
  moved.seatId = seatId;
  if (pageHidden()) return replaceNow(moved);
  std::unique_ptr<Disc> old = std::move(it->second.disc);
  m_shown.erase(it);
  // Old and new disc fade over the same time, so the person appears to dissolve from one seat into
  // the other.
  old->root().setStyle("transition", fadeTransition(kMoveCrossFadeMs)).setStyle("opacity", "0");
  retire(std::move(old), kMoveCrossFadeMs);
  show(moved, kMoveCrossFadeMs);
}

void OccupantLayer::updateActivity(const std::string& id, const Activity& activity) {
  if (auto it = m_shown.find(id); it != m_shown.end()) {
    it->second.occupant.activity = activity;
    it->second.disc->showActivity(activity);
  }
  for (Occupant& queued : m_queue)
    if (queued.id == id) queued.activity = activity;
}

void OccupantLayer::updatePresence(const std::string& id, PresenceState state) {
  if (auto it = m_shown.find(id); it != m_shown.end()) {
    it->second.occupant.presence = state;
    it->second.disc->showPresence(it->second.occupant);
  }
  for (Occupant& queued : m_queue)
    if (queued.id == id) queued.presence = state;
}

// Only the record changes, as the disc draws nothing from it; click callbacks and occupant() then
// see the new value.
void OccupantLayer::updateWatching(const std::string& id, const std::optional<presence::Watching>& watching) {
  if (auto it = m_shown.find(id); it != m_shown.end()) it->second.occupant.watching = watching;
  for (Occupant& queued : m_queue)
    if (queued.id == id) queued.watching = watching;
}

void OccupantLayer::clear() {
  m_shown.clear();
  m_retiring.clear();
  m_queue.clear();
  timers().clear();
  // Clearing the timers means the join callback will never reset this itself, and a stale value
  // would block later arrivals.
  m_joinTimer = 0;
  m_nextJoinAt = 0;
}

void OccupantLayer::reposition() {
  for (auto& [id, shown] : m_shown) shown.disc->place(m_stage);
}

bool OccupantLayer::has(const std::string& id) const {
  return m_shown.count(id) ||
         std::any_of(m_queue.begin(), m_queue.end(), [&](const Occupant& o) { return o.id == id; });
}

// The pointer leads into the layer's own storage, so it is good only until that person is removed,
// moved or let in from the queue.
const Occupant* OccupantLayer::occupant(const std::string& id) const {
  if (auto it = m_shown.find(id); it != m_shown.end()) return &it->second.occupant;
  for (const Occupant& queued : m_queue)
    if (queued.id == id) return &queued;
  return nullptr;
}

// People on show come first, in the order they appeared, then those waiting, in queue order.
std::vector<std::string> OccupantLayer::ids() const {
  std::vector<std::pair<std::uint64_t, std::string>> shown;
  for (const auto& [id, entry] : m_shown) shown.emplace_back(entry.order, id);
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> out;
  for (auto& [order, id] : shown) out.push_back(id);
  for (const Occupant& queued : m_queue) out.push_back(queued.id);
  return out;
}

// Seats of people still waiting count as taken, so a caller choosing a free seat does not give one
// away twice.
std::vector<std::string> OccupantLayer::occupiedSeatIds() const {
  std::vector<std::string> out;
  for (const auto& [id, entry] : m_shown) out.push_back(entry.occupant.seatId);
  for (const Occupant& queued : m_queue) out.push_back(queued.seatId);
  return out;
}

std::optional<std::string> OccupantLayer::seatOf(const std::string& id) const {
  if (auto it = m_shown.find(id); it != m_shown.end()) return it->second.occupant.seatId;
  for (const Occupant& queued : m_queue)
    if (queued.id == id) return queued.seatId;
  return std::nullopt;
}

std::optional<OccupantLayer::Anchor> OccupantLayer::anchorOf(const std::string& seatId) const {
  const Seat* where = seat(seatId);
  if (!where) return std::nullopt;
  // The second value is half the disc's scaled diameter, measured from the seat's centre.
  return Anchor{m_stage.toScreen(where->x, where->y), m_stage.scalar(kDiscBasePlatePx * where->scale) / 2};
}

}  // namespace lanternby::room
