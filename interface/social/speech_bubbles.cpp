/*
 * Shows each seated speaker's latest room message as a button next to their place in the room.
 * show() builds the bubble, replacing the speaker's earlier one, and starts its removal timer;
 * reposition() then fits every bubble into the visible area through place(). A bubble's placement
 * is the shared sign that it is on screen: boundsFor() reports it, and clearFor() fades only
 * bubbles that have one. Bubbles are keyed by speaker, while timers and clicks go by message id.
 */
#include "speech_bubbles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "interface/core/ui/css_number.h"

namespace lanternby::social {

namespace {

constexpr double kSeatGap = 13;
constexpr double kTailInset = 18;
constexpr char kCoarsePointer[] = "(pointer: coarse)";

// std::clamp is undefined when high is below low. A bubble larger than the safe area gives such a
// range and is pinned to the low edge.
double clampTo(double value, double low, double high) { return high < low ? low : std::clamp(value, low, high); }

}  // namespace

class SpeechBubbles::Bubble : public ui::Region {
 public:
  Bubble(Platform& platform, const presence::incoming::RoomMessage& message, std::function<void()> open)
      : Region(platform), message(message) {
    setRoot(el("button",
               {{"type", "button"},
                {"class", "room-message"},
                {"aria-label", message.from + " said: " + message.text + ". Open in Lately."},
                {"onclick", [open = std::move(open)] { open(); }}},
               {el("span", {{"class", "room-message__copy"}}, {message.text})}));
  }
  presence::incoming::RoomMessage message;
  // Checked when the page is shown again, apart from the removal timer.
  double expiresAt = 0;
  bool appeared = false;
  bool leaving = false;
  // Empty while the bubble has no place on screen.
  std::optional<BubblePlacement> placement;
};

// Members are initialised in declaration order, so m_live must be declared before m_layer and
// m_bubbles: its comma expression sets the root they read.
SpeechBubbles::SpeechBubbles(Platform& platform, RoomPeople people,
                             std::function<void(const std::string& messageId)> onOpen)
    : Region(platform),
      m_platform(platform),
      m_people(std::move(people)),
      m_onOpen(std::move(onOpen)),
      m_live((setRoot(el("div", {{"id", "room-messages"}, {"class", "room-messages"}})),
              el("div", {{"class", "room-messages__live visually-hidden"}, {"aria-live", "polite"}}))),
      m_layer(root()),
      m_bubbles(root(), [this](const std::string&) {
        // The factory receives just the key, so show() passes the message through m_building,
        // which is set only around put(). The id is copied because a click comes long after
        // m_building is reset.
        std::string id = m_building->id;
        return std::make_unique<Bubble>(m_platform, *m_building, [this, id] {
          if (m_onOpen) m_onOpen(id);
        });
      }) {
  root().append(m_live);
  listen(kDocumentTarget, "visibilitychange", [this](DomEvent&) { whenShown(); });
  own(m_platform.page.onVisualViewportChange([this] { reposition(); }));
}

// Drops the bubbles while the other members are still alive.
SpeechBubbles::~SpeechBubbles() { m_bubbles.clear(); }

void SpeechBubbles::show(const presence::incoming::RoomMessage& message, bool announce) {
  if (!m_people.isSeated || !m_people.isSeated(message.fromId)) return;
  // Comes before the hidden check, so the live region gets the text even when no bubble is made.
  if (announce) m_live.setText(message.from + " said: " + message.text);
  if (m_platform.dom.documentHidden()) return;
  // An old bubble must go first, so that the new message gets its own text, timer and fade.
  m_bubbles.erase(message.fromId);
  m_building = message;
  Bubble& bubble = m_bubbles.put(message.fromId);
  m_building.reset();
  bubble.expiresAt = m_platform.clock.nowMs() + kBubbleLifeMs;
  std::string speaker = message.fromId, id = message.id;
  bubble.after(kBubbleRemoveMs, [this, speaker, id] {
    Bubble* current = m_bubbles.find(speaker);
    // The speaker may have said something newer by now; the id check keeps this timer from
    // removing that bubble.
    if (current && current->message.id == id) m_bubbles.erase(speaker);
  });
  bubble.root().setClass("room-message--prioritized", m_prioritized == message.fromId);
  reposition();
}

void SpeechBubbles::prioritize(std::optional<std::string> personId) {
  m_prioritized = std::move(personId);
  for (const std::string& speaker : m_bubbles.keys())
    m_bubbles.find(speaker)->root().setClass("room-message--prioritized", m_prioritized == speaker);
}

std::optional<Rect> SpeechBubbles::boundsFor(const std::string& personId) const {
  auto* self = const_cast<SpeechBubbles*>(this);
  Bubble* bubble = self->m_bubbles.find(personId);
  if (!bubble || !bubble->placement) return std::nullopt;
  const BubblePlacement& at = *bubble->placement;
  return Rect{at.x, at.y, at.width, at.height};
}

void SpeechBubbles::removeMessage(const std::string& messageId) {
  // The keys are copied because erase() changes the collection during the walk.
  for (const std::string& speaker : std::vector<std::string>(m_bubbles.keys()))
    if (m_bubbles.find(speaker)->message.id == messageId) m_bubbles.erase(speaker);
}

void SpeechBubbles::clearFor(const std::string& personId, bool immediate) {
  Bubble* bubble = m_bubbles.find(personId);
  if (!bubble) return;
  // A bubble with no placement is not visible, so there is nothing to fade.
  if (immediate || !bubble->placement) {
    m_bubbles.erase(personId);
    return;
  }
  // A second clear must not start a second fade timer.
  if (bubble->leaving) return;
  bubble->leaving = true;
  bubble->root().removeClass("room-message--in");
  std::string id = bubble->message.id;
  bubble->after(kBubbleFadeMs, [this, personId, id] {
    Bubble* current = m_bubbles.find(personId);
    if (current && current->message.id == id) m_bubbles.erase(personId);
  });
}

void SpeechBubbles::clearAll(bool immediate) {
  for (const std::string& speaker : std::vector<std::string>(m_bubbles.keys())) clearFor(speaker, immediate);
}

Rect SpeechBubbles::safeViewport() {
  Rect view;
  if (std::optional<VisualViewport> visual = m_platform.page.visualViewport(); visual && visual->width > 0) {
    view = {visual->offsetLeft, visual->offsetTop, visual->width, visual->height};
  } else {
    Size window = m_platform.page.windowSize();
    view = {0, 0, window.width, window.height};
  }
  // The inset comes off both sides, so a view 20 wide with an inset of 12 ends at width 0 rather
  // than -4.
  double inset = m_platform.page.matchesMedia(kCoarsePointer) && view.width <= 1024 ? 16 : 12;
  return {view.left + inset, view.top + inset, std::max(0.0, view.width - 2 * inset),
          std::max(0.0, view.height - 2 * inset)};
}

void SpeechBubbles::reposition() {
  Rect safe = safeViewport();
  for (const std::string& speaker : std::vector<std::string>(m_bubbles.keys()))
    if (Bubble* bubble = m_bubbles.find(speaker)) place(*bubble, safe);
}

void SpeechBubbles::place(Bubble& bubble, const Rect& safe) {
  ui::Element node = bubble.root();
  std::optional<PersonAnchor> anchor = m_people.anchorOf ? m_people.anchorOf(bubble.message.fromId) : std::nullopt;
  Rect size = node.rect();
  // True when the box around the person's disc overlaps the safe area; merely touching an edge
  // does not count.
  bool discVisible = anchor && anchor->x + anchor->radius > safe.left && anchor->x - anchor->radius < safe.right() &&
                     anchor->y + anchor->radius > safe.top && anchor->y - anchor->radius < safe.bottom();
  if (!anchor || !discVisible || size.width <= 0 || size.height <= 0) {
    // Resetting appeared as well makes the bubble fade in afresh when its person comes back into
    // view.
    bubble.placement.reset();
    node.removeAttr("data-placement").removeAttr("data-tail-edge");
    node.setStyle("--room-message-tail", "").setStyle("transform", "");
    node.removeClass("room-message--positioned").removeClass("room-message--in");
    bubble.appeared = false;
    return;
  }
  double cx = anchor->x, cy = anchor->y, r = anchor->radius, w = size.width, h = size.height;
  BubblePlacement at;
  at.width = w;
  at.height = h;
  // Above is preferred whenever it fits. With y 300, radius 30, height 40 and the gap of 13, the
  // top lands at 217.
  if (cy - r - h - kSeatGap >= safe.top) {
    at.mode = "above";
    at.tailEdge = "bottom";
    at.x = clampTo(cx - w / 2, safe.left, safe.right() - w);
    at.y = cy - r - h - kSeatGap;
    // The tail keeps pointing at the person after the bubble is pushed sideways: for x 60 and
    // width 200, the left edge moves from -40 to 12 and the tail sits at 48. The inner max keeps
    // the range valid for bubbles narrower than two insets.
    at.tail = clampTo(cx - at.x, kTailInset, std::max(kTailInset, w - kTailInset));
  } else {
    // The side with more room wins, and a tie goes right.
    bool right = (safe.right() - (cx + r + kSeatGap)) >= (cx - r - kSeatGap - safe.left);
    at.mode = right ? "right" : "left";
    at.tailEdge = right ? "left" : "right";
    at.x = clampTo(right ? cx + r + kSeatGap : cx - r - kSeatGap - w, safe.left, safe.right() - w);
    at.y = clampTo(cy - h / 2, safe.top, safe.bottom() - h);
    at.tail = clampTo(cy - at.y, kTailInset, std::max(kTailInset, h - kTailInset));
  }
  at.x = std::round(at.x);
  at.y = std::round(at.y);
  bubble.placement = at;
  node.setAttr("data-placement", at.mode).setAttr("data-tail-edge", at.tailEdge);
  node.setStyle("--room-message-tail", ui::cssPx(at.tail));
  node.setStyle("transform", "translate(" + ui::cssPx(at.x) + ", " + ui::cssPx(at.y) + ")");
  node.addClass("room-message--positioned");
  // A fading bubble still follows its person but must not get the visible class back.
  if (bubble.leaving) return;
  if (bubble.appeared) {
    node.addClass("room-message--in");
    return;
  }
  bubble.appeared = true;
  Bubble* target = &bubble;
  // The class waits one frame so that the bubble is in position before it appears. Placement is
  // checked again because the person may have left the view meanwhile.
  bubble.nextFrame([target](double) {
    if (target->placement) target->root().addClass("room-message--in");
  });
}

void SpeechBubbles::whenShown() {
  if (m_platform.dom.documentHidden()) {
    prioritize(std::nullopt);
    return;
  }
  double now = m_platform.clock.nowMs();
  // Timers can run late in a hidden page, so expired bubbles are removed here before the rest are
  // placed.
  for (const std::string& speaker : std::vector<std::string>(m_bubbles.keys()))
    if (Bubble* bubble = m_bubbles.find(speaker); bubble && bubble->expiresAt <= now) m_bubbles.erase(speaker);
  reposition();
}

}  // namespace lanternby::social
