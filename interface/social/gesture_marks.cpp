/*
 * Shows gestures as small elements above people's heads, either resting marks or flights on their
 * way. fly() animates an element between two anchors and then calls receive(), which makes or
 * replaces the mark for one person and kind, lays out that head again and starts the hold whose
 * timers remove the mark. Positions are read from the people callbacks at layout time, so
 * reposition() has to follow a change of anchors. The list factories receive just a key; the other
 * data of a new element travels through member fields set right before put().
 */
#include "gesture_marks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gestures.h"
#include "interface/core/ui/css_number.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::social {

using namespace gesture_timing;

namespace {

constexpr char kReducedMotion[] = "(prefers-reduced-motion: reduce)";
constexpr char kFlightEasing[] = "cubic-bezier(0.33, 0, 0.3, 1)";
// Animation runs straight from one keyframe's position to the next, so the curve is cut into 16
// pieces, which takes 17 frames with both ends.
constexpr int kFlightSteps = 16;

std::string markKey(const std::string& personId, std::string_view kind) { return personId + "|" + std::string(kind); }

std::string translate(double x, double y) { return "translate(" + ui::cssPx(x) + ", " + ui::cssPx(y) + ")"; }

}  // namespace

// One resting mark. waiting is set when it arrives in a hidden window and cleared when its hold
// starts; hold is the key of that timer.
class GestureMarks::Mark : public ui::Region {
 public:
  Mark(Platform& platform, std::string personId, std::string sourceId, std::string kind, std::string_view sender,
       bool wide)
      : Region(platform),
        personId(std::move(personId)),
        sourceId(std::move(sourceId)),
        kind(std::move(kind)),
        wide(wide) {
    // The parameter of the same name has been moved from by now, so the member is read. An unknown
    // kind gets an empty glyph instead of failing.
    const GestureRow* row = gestureRow(this->kind);
    ui::Element glyph = row ? icon(row->glyph, "0 0 24 24", "mark__glyph") : el("span", {{"class", "mark__glyph"}});
    setRoot(el("div", {{"class", ui::classes({"mark", {"mark--wide", wide}})}, {"aria-hidden", "true"}},
               {glyph, el("span", {{"class", "mark__from"}}, {sender})}));
    // The class comes a frame later so that the element first exists without it, which gives a
    // style transition a state to start from.
    nextFrame([this](double) { root().addClass("mark--in"); });
  }
  std::string personId, sourceId, kind;
  bool wide;
  bool waiting = false;
  ui::Timers::Key hold = 0;
};

// One element in flight. It owns its animation: erasing it from the list cancels the animation,
// and an id of 0 means there is nothing to cancel.
class GestureMarks::Flight : public ui::Region {
 public:
  Flight(Platform& platform, std::string sourceId, std::string_view kind, std::string_view sender)
      : Region(platform), sourceId(std::move(sourceId)) {
    const GestureRow* row = gestureRow(kind);
    ui::Element glyph = row ? icon(row->glyph, "0 0 24 24", "mark__glyph") : el("span", {{"class", "mark__glyph"}});
    setRoot(el("div", {{"class", "mark mark--flying"}, {"aria-hidden", "true"}},
               {glyph, el("span", {{"class", "mark__from"}}, {sender})}));
  }
  ~Flight() override {
    if (animation) dom().cancelAnimation(animation);
  }
  std::string sourceId;
  AnimationId animation = 0;
};

// The comma expression sets the root before m_marks receives it. m_flights is declared later than
// m_marks, so the root exists for it as well; reordering the members would break this.
GestureMarks::GestureMarks(Platform& platform, RoomPeople people)
    : Region(platform),
      m_platform(platform),
      m_people(std::move(people)),
      m_marks((setRoot(el("div", {{"id", "gestures"}, {"class", "gestures"}})), root()),
              [this](const std::string&) {
                // Runs inside put(), so receive() must have filled m_building beforehand.
                const Building& b = *m_building;
                return std::make_unique<Mark>(m_platform, b.personId, b.sourceId, b.kind, b.sender, b.wide);
              }),
      m_flights(root(), [this](const std::uint64_t&) {
        return std::make_unique<Flight>(m_platform, m_flightSource, m_flightKind, m_flightSender);
      }) {
  // Marks that arrived while the window was hidden start their hold when it is seen again.
  listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) {
    // The event comes for hiding as well as showing; hiding leaves running holds alone.
    if (m_platform.dom.documentHidden()) return;
    for (const std::string& key : std::vector<std::string>(m_marks.keys()))
      if (Mark* mark = m_marks.find(key); mark && mark->waiting) startHold(*mark);
  });
}

GestureMarks::~GestureMarks() {
  // Expires first, so that a flight callback or an already posted task that runs from here on
  // returns without touching this object.
  m_alive.reset();
  m_flights.clear();
  m_marks.clear();
}

bool GestureMarks::reducedMotion() { return m_platform.page.matchesMedia(kReducedMotion); }

void GestureMarks::receive(const std::string& personId, std::string_view kind, std::string_view senderName, bool wide,
                           std::optional<std::string> sourceId) {
  // Without an isSeated callback nobody counts as seated and no mark appears.
  if (!m_people.isSeated || !m_people.isSeated(personId)) return;
  std::string key = markKey(personId, kind);
  // Removing the older mark first gives a repeated gesture a new element, a new fade in and a full
  // hold.
  m_marks.erase(key);
  m_building = Building{personId, sourceId.value_or(personId), std::string(kind), std::string(senderName), wide};
  Mark& mark = m_marks.put(key);
  m_building.reset();
  layout(personId);
  if (m_platform.dom.documentHidden())
    mark.waiting = true;
  else
    startHold(mark);
}

// Runs in two stages: after kHoldMs the visible class goes, and kFadeMs later the mark itself is
// erased. In between the mark still counts and keeps its place in the row.
void GestureMarks::startHold(Mark& mark) {
  mark.waiting = false;
  std::string key = markKey(mark.personId, mark.kind);
  mark.timers().cancel(mark.hold);
  // The timers belong to the mark: a newer mark of the same kind replaces it and cancels them.
  mark.hold = mark.after(kHoldMs, [this, &mark, key] {
    mark.root().removeClass("mark--in");
    mark.after(kFadeMs, [this, key] {
      // The second stage finds the mark by key, and copies the person id before erase() destroys
      // the mark holding it. The layout then closes the gap.
      Mark* gone = m_marks.find(key);
      if (!gone) return;
      std::string personId = gone->personId;
      m_marks.erase(key);  // a timer may destroy its owner
      layout(personId);
    });
  });
}

void GestureMarks::layout(const std::string& personId) {
  std::vector<Mark*> over;
  for (const std::string& key : m_marks.keys())
    if (Mark* mark = m_marks.find(key); mark && mark->personId == personId) over.push_back(mark);
  // Kinds outside the gesture order share the last rank, and the stable sort keeps those in list
  // order.
  std::stable_sort(over.begin(), over.end(),
                   [](const Mark* a, const Mark* b) { return gestureRank(a->kind) < gestureRank(b->kind); });
  std::optional<PersonAnchor> anchor = m_people.anchorOf ? m_people.anchorOf(personId) : std::nullopt;
  double n = static_cast<double>(over.size());
  for (std::size_t i = 0; i < over.size(); ++i) {
    ui::Element node = over[i]->root();
    // Without an anchor the marks are hidden but not removed: their holds run on, and a later
    // layout with an anchor shows them again.
    if (!anchor) {
      node.setAttr("hidden", "");
      continue;
    }
    double size = anchor->radius * 2 * kMarkScale * (over[i]->wide ? kWideBoost : 1);
    // Centres the row on the head. Three marks of size 43.2 over x = 400 get offsets of -1, 0 and
    // 1 steps of 48.384, so their centres are 351.616, 400 and 448.384.
    double x = anchor->x + (static_cast<double>(i) - (n - 1) / 2) * size * 1.12;
    double y = anchor->y - anchor->radius - size * 0.62;
    node.removeAttr("hidden");
    node.setStyle("width", ui::cssPx(size)).setStyle("height", ui::cssPx(size));
    // The translation places the top left corner, so half the size is taken off the centre.
    node.setStyle("transform", translate(x - size / 2, y - size / 2));
  }
}

void GestureMarks::fly(const std::string& senderId, const std::string& receiverId, std::string_view kind,
                       std::string_view senderName, std::optional<double> at) {
  std::optional<PersonAnchor> from = m_people.anchorOf ? m_people.anchorOf(senderId) : std::nullopt;
  std::optional<PersonAnchor> to = m_people.anchorOf ? m_people.anchorOf(receiverId) : std::nullopt;
  // A missing anchor lands the gesture at once even for a preview; reduced motion and a hidden
  // window do so just when no fixed position is asked for.
  if (!from || !to || (!at && (reducedMotion() || m_platform.dom.documentHidden()))) {
    receive(receiverId, kind, senderName, false, senderId);
    return;
  }
  // The element keeps the size that fits the sender's head, and k scales it to the receiver's.
  // With radii 40 and 20 the scale runs from 1 to 0.5.
  double u = from->radius * 2 * kMarkScale;
  double sx = from->x, sy = from->y - from->radius - u * 0.62;
  double ex = to->x, ey = to->y - to->radius - (to->radius * 2 * kMarkScale) * 0.62;
  double k = to->radius * 2 * kMarkScale / u;
  double distance = std::hypot(ex - sx, ey - sy);
  // This is the control point of a quadratic curve, which rises half as far as the point itself.
  // With heads level and 400 px apart and an arc of 0.13, the point is 52 px up and the curve
  // peaks at 26 px.
  double cx = (sx + ex) / 2, cy = (sy + ey) / 2 - kFlightArc * distance;
  auto transformAt = [=](double t) {
    double a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, c = t * t;
    double x = a * sx + b * cx + c * ex, y = a * sy + b * cy + c * ey;
    return translate(x - u / 2, y - u / 2) + " scale(" + ui::cssNumber(1 + (k - 1) * t) + ")";
  };

  std::uint64_t id = m_nextFlight++;
  // These three fields feed the factory that put() calls below.
  m_flightSource = senderId;
  m_flightKind = std::string(kind);
  m_flightSender = std::string(senderName);
  Flight& flight = m_flights.put(id);
  ui::Element node = flight.root();
  node.setStyle("width", ui::cssPx(u)).setStyle("height", ui::cssPx(u));
  // A preview has no animation and so no landing; it stays until it is cleared or the layer is
  // destroyed.
  if (at) {
    double t = std::clamp(*at, 0.0, 1.0);
    node.setStyle("transform", transformAt(t)).setStyle("opacity", "1");
    return;
  }
  Json frames = Json::array();
  for (int j = 0; j <= kFlightSteps; ++j) {
    double t = static_cast<double>(j) / kFlightSteps;
    // Fades in over the first 12% of the way: frame 1 has t = 0.0625 and opacity of about 0.52,
    // and from frame 2 on it is 1.
    frames.push_back(Json{{"transform", transformAt(t)}, {"opacity", t < 0.12 ? t / 0.12 : 1.0}});
  }
  node.setStyle("transform", transformAt(0)).setStyle("opacity", "0");
  AnimationOptions options;
  options.durationMs = kFlightMs;
  options.easing = kFlightEasing;
  options.fill = "forwards";
  // Copied into strings because the callback runs after the caller's views may have ended.
  std::string kindText(kind), name(senderName);
  flight.animation =
      m_platform.dom.animate(node.id(), writeJson(frames), options,
                             [this, id, senderId, receiverId, kindText, name, alive = std::weak_ptr<bool>(m_alive)] {
                               if (alive.expired()) return;
                               Flight* done = m_flights.find(id);
                               if (!done) return;
                               // The animation is over, so the destructor must not cancel it.
                               done->animation = 0;
                               // The flight's own node finishes here; drop it once this callback has returned.
                               m_platform.scheduler.postTask([this, id, alive] {
                                 // Checked again, since the layer can be destroyed between the
                                 // callback and this task.
                                 if (!alive.expired()) m_flights.erase(id);
                               });
                               receive(receiverId, kindText, name, false, senderId);
                             });
}

// Keys are gathered first so that erasing does not disturb the walk over the list. No layout
// follows, as no mark is left over this head; flights toward the person continue and meet the
// seating check on landing.
void GestureMarks::clearFor(const std::string& personId) {
  std::vector<std::string> gone;
  for (const std::string& key : m_marks.keys())
    if (m_marks.find(key)->personId == personId) gone.push_back(key);
  for (const std::string& key : gone) m_marks.erase(key);
}

void GestureMarks::clearFrom(const std::string& sourceId) {
  std::vector<std::string> gone;
  std::vector<std::string> touched;
  for (const std::string& key : m_marks.keys())
    if (Mark* mark = m_marks.find(key); mark->sourceId == sourceId) {
      gone.push_back(key);
      touched.push_back(mark->personId);
    }
  for (const std::string& key : gone) m_marks.erase(key);
  // The sender's marks may have stood among others, so each affected head closes its gap. A person
  // listed twice is laid out twice with the same result.
  for (const std::string& personId : touched) layout(personId);
  std::vector<std::uint64_t> flights;
  for (std::uint64_t id : m_flights.keys())
    if (m_flights.find(id)->sourceId == sourceId) flights.push_back(id);
  // Erasing a flight cancels its animation, so the gesture does not land later as a mark.
  for (std::uint64_t id : flights) m_flights.erase(id);
}

void GestureMarks::clearAll() {
  m_flights.clear();
  m_marks.clear();
}

// Lays out each head once, however many marks it has. Flights keep the path computed when they
// started.
void GestureMarks::reposition() {
  std::vector<std::string> people;
  for (const std::string& key : m_marks.keys()) {
    const std::string& personId = m_marks.find(key)->personId;
    if (std::find(people.begin(), people.end(), personId) == people.end()) people.push_back(personId);
  }
  for (const std::string& personId : people) layout(personId);
}

}  // namespace lanternby::social
