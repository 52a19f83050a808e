/*
 * Runs the seated user's session popover: its chip in the top bar, the activity switcher, the plan
 * or detail editor, the presence menu and the modal away overlay. User edits go to the plan store
 * or are held as pending text until committed; a store change comes back through onStoreChange,
 * which may publish a new activity, and refresh then redraws from m_activity, m_snapshot and
 * m_presence. Values from the room arrive by setActivity and setPresence, where echoes of sent
 * values are dropped. Two flags guard re-entry: m_quiet while the code itself drives the store,
 * m_rebuilding while it moves or removes the focus.
 */
#include "session_popover.h"

#include <algorithm>

#include "detail_prefix.h"
#include "interface/people/small_face.h"
#include "element_state.h"

namespace lanternby {

using intentions::CurrentThing;
using intentions::IntentionRow;
using intentions::PlanItem;
using intentions::PlanSnapshot;

namespace {

// The glyph paths are drawn in different view boxes: this one goes with "0 0 24 24", kPlusGlyph
// with "0 0 16 16". A call to icon must pass the matching box or the shape is scaled wrongly.
constexpr std::string_view kAwayGlyph[] = {
    "M21.752 15.002A9.718 9.718 0 0 1 18 15.75C12.615 15.75 8.25 11.385 8.25 6c0-1.33.266-2.597.748-3.752A9.753 "
    "9.753 0 0 0 3 11.25C3 16.635 7.365 21 12.75 21a9.753 9.753 0 0 0 9.002-5.998Z"};
constexpr std::string_view kPlusGlyph[] = {"M8 3.6v8.8", "M3.6 8h8.8"};

// Control ids, kept in data-intention-control-id, let focusControl find a field again after a
// rebuild and let commitLeftFields tell which field still has the focus. Plan rows use their item
// or step id, a draft uses "draft-" plus its parent's id, and the add button "add-" plus that id.
constexpr char kDetailControl[] = "session-detail";
constexpr char kFirstEntryControl[] = "session-first-intention";
// Serves both as the least distance from the window's sides and as the gap below the chip.
constexpr double kPopoverMargin = 8;
// Used by place only when the popover's measured width is zero.
constexpr double kPopoverWidth = 332;

// Buttons of the popover keep the focus where it is: a press that blurred a field would commit
// it and rebuild the popover under the pointer before the click lands.
void keepFocus(DomEvent& event) { event.preventDefault(); }

// Hover handlers act on this only: a touch also sends enter and leave events around a tap, and
// would otherwise start the hover timers as well as the click.
bool isMouse(const DomEvent& event) { return event.pointerType == "mouse"; }

// Whether a value the service confirms is the echo of one this popover sent: then it and those
// sent before it are answered. An older echo arriving after a newer change must not undo it.
template <class T>
bool takeEcho(std::vector<T>& sent, const T& confirmed) {
  // The first match is taken, so equal values sent twice are answered one at a time. With A, B, C
  // sent and B confirmed, A and B are erased and C still waits for its own echo.
  auto echo = std::find(sent.begin(), sent.end(), confirmed);
  if (echo == sent.end()) return false;
  sent.erase(sent.begin(), echo + 1);
  return true;
}

// Echoes that never come (a message lost with its connection) must not pile up.
template <class T>
void remember(std::vector<T>& sent, const T& value) {
  // The oldest goes first, so the list never holds more than 16 values. An echo of a dropped value
  // is then treated as news from the service.
  constexpr std::size_t kKept = 16;
  if (sent.size() == kKept) sent.erase(sent.begin());
  sent.push_back(value);
}

// For the other kinds setActivity hands the store an empty detail, and no detail line is built.
bool remembersDetail(ActivityKind kind) { return kind == ActivityKind::Read || kind == ActivityKind::Write; }

// "What are you reading? Your words appear after “reading”."
std::string fieldLabel(const ActivityRow& row, std::string_view prefix) {
  // The label spells out the prefix because the field's own text does not contain it.
  std::string ask = row.ask ? std::string(*row.ask) : std::string("What are you here to do?");
  return ask + " Your words appear after “" + std::string(prefix) + "”.";
}

}  // namespace

// Builds the popover and the away overlay hidden, as two regions side by side in the room, then
// wires the listeners and draws once. The content itself is built only on open, since
// rebuildContent does nothing while the popover is closed.
SessionPopover::SessionPopover(Platform& platform, Options options)
    : Region(platform),
      m_platform(platform),
      m_options(std::move(options)),
      m_content(platform),
      m_away(platform),
      m_awayContent(platform),
      m_menu(platform),
      m_activity(m_options.initialActivity) {
  m_chip = m_options.topBar->sessionAnchor();
  ui::Element room = adopt(m_options.root);
  setRoot(el("section", {{"id", "session-popover"},
                         {"class", "session-popover"},
                         {"role", "dialog"},
                         {"aria-label", "Your session"},
                         {"hidden", true},
                         {"data-activity", activityKindName(m_activity.kind)}}));
  mount(room);
  m_away.setRoot(m_away.el("div", {{"class", "session-away"}, {"hidden", true}}));
  m_away.mount(room);

  // A click opens and never closes: open returns at once if the popover already shows. Without a
  // seat, or while away, the chip does nothing.
  listen(m_chip, "click", [this](DomEvent& event) {
    if (!m_seated || m_presence == PresenceState::Away) return;
    cancelTimers();
    open();
    // Opened from the keyboard (a click without a pointer): the focus goes in, to the current
    // activity, so that Tab walks the popover; Escape brings it back to the chip.
    if (event.pointerType.empty()) {
      if (ui::Element current = root().query(".session-act--current")) current.focus();
    }
  });
  listen(m_chip, "pointerenter", [this](DomEvent& event) {
    if (!isMouse(event) || !m_seated || m_presence == PresenceState::Away) return;
    cancelTimers();
    // The conditions are tested again when the delay ends, because the user may have stood up,
    // gone away or clicked the chip open in the meantime.
    m_openTimer = after(kSessionOpenDelayMs, [this] {
      m_openTimer = 0;
      if (!m_open && m_seated && m_presence != PresenceState::Away) open();
    });
  });
  // Leaving drops an opening that has not happened yet. If the popover is open it starts the
  // delayed close, which leaves the pointer time to cross the gap into the popover, whose own
  // pointerenter cancels it.
  listen(m_chip, "pointerleave", [this](DomEvent& event) {
    if (!isMouse(event)) return;
    timers().cancel(m_openTimer);
    if (m_open) closeSoon();
  });
  // Coming back also withdraws a close that was only waiting for a field to lose the focus.
  listen(root(), "pointerenter", [this](DomEvent& event) {
    if (!isMouse(event)) return;
    timers().cancel(m_closeTimer);
    m_closeWaiting = false;
  });
  listen(root(), "pointerleave", [this](DomEvent& event) {
    if (isMouse(event) && m_open) closeSoon();
  });
  // A field counts as being typed in only after input since it got the focus. The focus that a
  // rebuild puts back is not a new arrival, so it must leave the flag alone.
  listen(root(), "focusin", [this](DomEvent&) {
    if (!m_rebuilding) m_typed = false;
  });
  listen(root(), "input", [this](DomEvent&) { m_typed = true; });
  // Listening in the capture phase sees the press before the elements under it do, so one that
  // stops propagation cannot keep the popover open.
  listen(kDocumentTarget, "pointerdown", [this](DomEvent& event) { onPressAnywhere(event); }, {.capture = true});
  listen(kDocumentTarget, "keydown", [this](DomEvent& event) { onKey(event); });
  listen(kWindowTarget, "resize", [this](DomEvent&) {
    if (m_open) place();
  });

  // Should the store report during the subscription, onStoreChange then only takes the snapshot;
  // the refresh below draws once with everything in place.
  m_quiet = true;
  m_offStore = m_options.store->onChange([this](const PlanSnapshot& snapshot) { onStoreChange(snapshot); });
  m_quiet = false;
  refresh();
}

SessionPopover::~SessionPopover() { destroy(); }

// May run more than once, by hand and again from the destructor; m_destroyed makes the later calls
// do nothing. The store subscription goes first so that no change arrives halfway, then the prefix
// and the rows before the content whose elements they work on, and the popover's own region last.
void SessionPopover::destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  m_offStore.reset();
  m_detailPrefix.reset();
  m_rows.clear();
  m_content.reset();
  m_menu.reset();
  m_awayContent.reset();
  m_away.reset();
  reset();
}

// ---------------------------------------------------------------- from the room

void SessionPopover::setSeated(bool seated) {
  // Standing up forgets unanswered presences and returns to Here, so the next sit starts afresh
  // and a late echo from the last one is not matched. close still commits what was being edited.
  if (m_destroyed || seated == m_seated) return;
  m_seated = seated;
  if (!seated) {
    m_sentPresences.clear();
    m_presence = PresenceState::Here;
    close();
  }
  refresh();
}

// Takes the room's word for the activity without publishing it back. Text still being edited is
// committed first, while the old activity is current, because it belongs to that activity's plan
// or detail.
void SessionPopover::setActivity(const Activity& confirmed) {
  if (m_destroyed) return;
  Activity activity = confirmed;  // a copy: what follows publishes, and may change what it refers to
  // The room tells this after every change in the room; only a new activity is news, and the
  // echo of what the user chose is not.
  if (takeEcho(m_sentActivities, activity)) return;
  // The store is compared too: an equal activity still has to be applied when the store has
  // another kind active.
  if (activity == m_activity && m_options.store->activeKind() == activity.kind) return;
  commitPending();
  // Quiet, so that onStoreChange neither publishes the room's own activity back to it nor
  // refreshes before m_activity is set.
  m_quiet = true;
  m_options.store->activate(activity.kind, remembersDetail(activity.kind) ? activity.detail : std::string());
  m_quiet = false;
  m_activity = activity;
  m_snapshot = m_options.store->snapshot();
  refresh();
}

// The echo test comes before the equality test so that an echo equal to the current presence is
// still struck from the sent list; left there, it would swallow a later real change to the same
// value.
void SessionPopover::setPresence(PresenceState presence) {
  if (m_destroyed || takeEcho(m_sentPresences, presence) || presence == m_presence) return;
  m_presence = presence;
  if (presence == PresenceState::Away) close();
  refresh();
}

// Starts a plan for a new sit and returns the activity, completed from that plan, for the caller
// to send. Edits pending from before are dropped, not committed, since they were made against the
// plan being replaced. After destroy the activity comes back unchanged.
Activity SessionPopover::beginIntentions(const Activity& activity, const intentions::Outline& outline) {
  if (m_destroyed) return activity;
  m_pendingStep.reset();
  m_pendingRename.reset();
  m_quiet = true;
  m_options.store->begin(activity.kind, outline);
  if (remembersDetail(activity.kind)) m_options.store->rememberDetail(activity.kind, activity.detail);
  m_quiet = false;
  m_snapshot = m_options.store->snapshot();
  m_activity = intentions::activityFromPlan(activity, m_snapshot);
  // The activity leaves with the sit and not through publish, so it is recorded here by hand as
  // the one value whose echo is expected.
  m_sentActivities.clear();
  remember(m_sentActivities, m_activity);  // it goes with the sit
  refresh();
  return m_activity;
}

// ---------------------------------------------------------------- opening and closing

void SessionPopover::open() {
  // The order matters: m_open must be set before rebuildContent, which otherwise returns at once,
  // and the hidden attribute must be gone before place measures the width. Whether the user is
  // seated is for the callers to test.
  if (m_open || m_destroyed) return;
  m_open = true;
  root().removeAttr("hidden");
  m_options.topBar->setSessionExpanded(true);
  rebuildContent();
  place();
}

// Commits first, while the fields still exist and m_open still lets a refresh rebuild them; only
// then are the focus, the menu and the content let go. Calling it on a closed popover does
// nothing.
void SessionPopover::close() {
  if (!m_open) return;
  cancelTimers();
  m_closeWaiting = false;
  commitPending();
  // Asked for after the commit, because the commit may have rebuilt the fields and moved the focus
  // to a new element.
  NodeId active = m_platform.dom.activeElement();
  if (root().contains(ui::Element(m_platform.dom, active))) {
    m_rebuilding = true;  // the commit is done; the blur is not an edit
    m_platform.dom.blur(active);
    m_rebuilding = false;
  }
  closeMenu();
  m_open = false;
  root().setAttr("hidden", "");
  m_options.topBar->setSessionExpanded(false);
  m_detailPrefix.reset();
  m_rows.clear();
  m_content.reset();
}

void SessionPopover::closeSoon() {
  // Each call starts the delay anew, so there is at most one close pending.
  timers().cancel(m_closeTimer);
  m_closeTimer = after(kSessionCloseDelayMs, [this] {
    m_closeTimer = 0;
    if (!m_open) return;
    // Text being typed holds the popover open even with the pointer gone. The close is then only
    // noted in m_closeWaiting, and the check set up by afterRefresh carries it out once typing has
    // ended.
    if (typingInside()) {
      m_closeWaiting = true;  // until the field loses the focus
      return;
    }
    close();
  });
}

void SessionPopover::cancelTimers() {
  // The tick timer is left out on purpose of this list's use: the check set up by afterRefresh
  // does nothing unless a close is waiting, so it may still run.
  for (ui::Timers::Key* key : {&m_openTimer, &m_closeTimer, &m_menuOpenTimer, &m_menuCloseTimer}) {
    timers().cancel(*key);
    *key = 0;
  }
}

void SessionPopover::place() {
  double windowWidth = m_platform.page.windowSize().width;
  Rect chip = m_chip.rect();
  double width = root().rect().width;
  // Without a layout the width is zero. The fallback leaves 28 pixels of the window free: a window
  // 340 wide gives 312, a window 1000 wide gives the full 332.
  if (width <= 0) width = std::min(kPopoverWidth, windowWidth - 28);
  // Lines up with the chip's left edge but stays inside the window. With a window of 1000, a width
  // of 332 and the chip at 900, the right limit is 660, so left is 660; a chip at 2 gives 8. The
  // outer max wins when the window is too narrow for both limits.
  double left = std::max(kPopoverMargin, std::min(chip.left, windowWidth - width - kPopoverMargin));
  root().setStyle("--session-left", px(left));
  root().setStyle("--session-top", px(chip.bottom() + kPopoverMargin));
}

bool SessionPopover::typingInside() {
  NodeId active = m_platform.dom.activeElement();
  // Focus alone is not enough: a field focused by switchTo but never typed in does not hold the
  // popover open.
  if (!m_typed || !root().contains(ui::Element(m_platform.dom, active))) return false;
  std::string tag = m_platform.dom.tagName(active);
  return tag == "input" || tag == "textarea";
}

void SessionPopover::onKey(DomEvent& event) {
  // Keys that reach the document arrive here; the popover's fields stop Escape themselves, so an
  // Escape that only undoes an edit does not also close the popover.
  bool away = m_seated && m_presence == PresenceState::Away;
  if (event.key == "Escape") {
    if (away) {
      event.preventDefault();
      changePresence(PresenceState::Here);
    } else if (m_open) {
      event.preventDefault();
      // One Escape takes back one layer: the first closes the menu, the next the popover, and the
      // focus then returns to the chip.
      if (m_menuOpen) {
        closeMenu();
      } else {
        close();
        m_chip.focus();
      }
    }
    return;
  }
  if (event.key == "Tab" && away) {
    // The overlay is modal: the focus goes round its buttons.
    std::vector<ui::Element> buttons = m_away.root().queryAll("button");
    if (buttons.empty()) return;
    event.preventDefault();
    auto at = std::find_if(buttons.begin(), buttons.end(), [](const ui::Element& b) { return b.hasFocus(); });
    std::size_t index = at == buttons.end() ? 0 : static_cast<std::size_t>(at - buttons.begin());
    std::size_t count = buttons.size();
    // The count is added before subtracting so that the unsigned index cannot wrap below zero.
    // With three buttons, Shift+Tab on index 0 gives (0 + 3 - 1) % 3 = 2, and Tab on index 2 gives
    // 0. If none has the focus, the first one gets it.
    std::size_t next = at == buttons.end() ? 0 : (event.shiftKey ? index + count - 1 : index + 1) % count;
    buttons[next].focus();
  }
}

void SessionPopover::onPressAnywhere(DomEvent& event) {
  if (!m_open) return;
  ui::Element target(m_platform.dom, event.target);
  // The menu is mounted in the room and not inside the popover, so the test against root below
  // would take a press on it for one outside.
  if (m_menu.root() && m_menu.root().contains(target)) return;
  if (root().contains(target)) {
    // A press elsewhere in the popover closes just the menu. The presence control is excepted,
    // since its own click handler answers a press there.
    if (m_menuOpen && !(m_presenceButton && m_presenceButton.closest(".session-presence").contains(target)))
      closeMenu();
    return;
  }
  // The chip lies outside the popover, yet a press on it must not close: its click would open the
  // popover again straight away.
  if (m_chip.contains(target)) return;
  close();
}

// ---------------------------------------------------------------- refreshing

void SessionPopover::refresh() {
  // Redraws everything from the current fields, so a caller sets m_activity, m_snapshot and
  // m_presence first. An empty summary tells the top bar that nobody is seated.
  if (m_destroyed) return;
  const ActivityRow& row = activityTable(m_activity.kind);
  std::optional<SessionSummary> summary;
  if (m_seated) {
    summary = SessionSummary{intentions::sessionLabel(m_activity, m_snapshot, m_presence), m_presence,
                             std::string(row.label), row.glyph};
  }
  m_options.topBar->setSession(summary);
  root().setAttr("data-activity", activityKindName(m_activity.kind));
  rebuildContent();
  rebuildAway();
  afterRefresh();
}

void SessionPopover::afterRefresh() {
  // At most one check is pending. The zero delay lets the focus settle first, so typingInside
  // judges where it ended up and not where it was in the middle of an event.
  timers().cancel(m_tickTimer);
  m_tickTimer = after(0, [this] {
    m_tickTimer = 0;
    if (m_closeWaiting && !typingInside()) close();
  });
}

void SessionPopover::onStoreChange(const PlanSnapshot& snapshot) {
  // The old snapshot is kept because activityAfterPlanChange compares the two. The new one is
  // stored even when quiet, so m_snapshot never lags behind a reported change.
  PlanSnapshot before = std::move(m_snapshot);
  m_snapshot = snapshot;
  if (m_quiet) return;  // the caller publishes (or not) and refreshes
  if (intentions::hasPlans(m_activity.kind)) {
    // Only a plan change that alters the activity is published; any other, such as one that yields
    // no new activity, just refreshes the view.
    if (auto next = intentions::activityAfterPlanChange(m_activity, before, snapshot)) {
      m_activity = *next;
      publish();
    }
  }
  refresh();
}

void SessionPopover::publish() {
  // Recorded before the callback, so that an echo arriving while it still runs is already
  // recognised.
  remember(m_sentActivities, m_activity);
  if (m_options.onActivityDetail) m_options.onActivityDetail(m_activity);
}

void SessionPopover::rebuildContent() {
  if (!m_open) return;
  // The focus and caret stay in the same row across the rebuild (found again by control id).
  Dom& dom = m_platform.dom;
  // Read before anything is torn down, since removing the focused element loses both. The caret is
  // kept for inputs only; a focused button has none.
  NodeId active = dom.activeElement();
  std::optional<std::string> control;
  std::optional<std::pair<int, int>> selection;
  if (root().contains(ui::Element(dom, active))) {
    control = dom.getAttribute(active, "data-intention-control-id");
    if (control && dom.tagName(active) == "input") selection = dom.selection(active);
  }
  // Taking out a focused field can fire its blur, which would be read as the user leaving it and
  // schedule a commit. The flag also keeps the returning focus from clearing m_typed.
  m_rebuilding = true;
  // The prefix and the rows are released before the content region that holds their elements, and
  // the element handles are emptied so that nothing points at what is gone.
  m_detailPrefix.reset();
  m_rows.clear();
  m_detailInput = {};
  m_presenceButton = {};
  // The new first-entry field, if one is built, may add an item again.
  m_entryAdded = false;
  m_content.reset();
  ui::Element body;
  // Plans take precedence over a detail line. The body stays empty for a kind with neither, and
  // while away.
  if (m_presence == PresenceState::Here) {
    if (intentions::hasPlans(m_activity.kind)) {
      body = buildPlanEditor(m_content);
    } else if (remembersDetail(m_activity.kind)) {
      body = buildDetailLine(m_content);
    }
  } else if (m_presence == PresenceState::Pause) {
    body = buildPauseActions(m_content);
  }
  m_content.setRoot(
      m_content.el("div", {{"class", "session-popover__body"}},
                   {buildActivities(m_content),
                    m_content.el("div", {{"class", "session-acts-rule"}, {"aria-hidden", "true"}}), body}));
  m_content.mount(root());
  // Waits until the content is mounted, when the input it belongs to is in the page.
  if (m_detailPrefix) m_detailPrefix->place();
  // If the control has gone with its row, nothing matches and the focus is not set.
  if (control) focusControl(*control, selection);
  m_rebuilding = false;
}

void SessionPopover::rebuildAway() {
  bool show = m_seated && m_presence == PresenceState::Away;
  // Acts only when the overlay appears or disappears. Refreshes in between would otherwise rebuild
  // it and pull the focus back to its button; so the name and portrait are those read when the
  // user went away.
  if (show == m_awayShown) return;
  m_awayShown = show;
  m_awayContent.reset();
  setHidden(m_away.root(), !show);
  if (!show) return;
  SelfPortrait self = m_options.self ? m_options.self() : SelfPortrait{};
  std::string name = self.name.empty() ? std::string("You") : self.name;
  ui::Region& c = m_awayContent;
  ui::Element back = c.el("button",
                          {{"type", "button"},
                           {"class", "session-away__return"},
                           {"onclick", [this] { changePresence(PresenceState::Here); }}},
                          {"I’m back"});
  c.setRoot(c.el(
      "div",
      {{"class", "session-away__glass"},
       {"role", "dialog"},
       {"aria-modal", "true"},
       {"aria-labelledby", "session-away-title"}},
      {c.el("div", {{"class", "session-away__portrait"}, {"role", "img"}, {"aria-label", name + " is currently away"}},
            {smallFace(c, m_platform.intl, "session-away__avatar", name, self.avatarUrl),
             c.el("span", {{"class", "session-away__status"}},
                  {c.icon(kAwayGlyph, "0 0 24 24", "session-away__status-glyph")})}),
       c.el("h2", {{"id", "session-away-title"}, {"class", "session-away__title"}}, {"Currently away"}), back}));
  c.mount(m_away.root());
  // Has to come after the overlay is unhidden and mounted: an element that is hidden or not in the
  // page cannot take the focus.
  back.focus();
}

void SessionPopover::focusControl(const std::string& controlId, std::optional<std::pair<int, int>> selection) {
  // Compares the attribute in code instead of putting the id into the selector, so an id needs no
  // quoting. An id that is not there is quietly ignored.
  for (ui::Element field : root().queryAll("[data-intention-control-id]")) {
    if (field.attr("data-intention-control-id") != controlId) continue;
    field.focus();
    // The add buttons carry control ids as well, but have no caret to place.
    if (m_platform.dom.tagName(field.id()) != "input") return;
    if (selection) {
      m_platform.dom.setSelection(field.id(), selection->first, selection->second);
    } else {
      intentions::caretToEnd(m_platform.dom, field.id());
    }
    return;
  }
}

// ---------------------------------------------------------------- content

std::string SessionPopover::activityStatus(ActivityKind kind) {
  if (intentions::hasPlans(kind)) {
    PlanSnapshot plan = m_options.store->snapshotFor(kind);
    // Tested before the count, so a finished plan never reads "0 remaining". With remaining at 2
    // the status is "2 remaining"; a missing or empty plan says so.
    if (plan.allDone) return "Done for now";
    if (plan.state && !plan.state->items.empty()) return std::to_string(plan.remaining) + " remaining";
    return "No plan yet";
  }
  if (remembersDetail(kind)) return m_options.store->detail(kind).value_or("Nothing added");
  return "No details";
}

ui::Element SessionPopover::buildActivities(ui::Region& c) {
  std::vector<ui::Element> buttons;
  for (ActivityKind kind : kActivityKinds) {
    const ActivityRow& row = activityTable(kind);
    bool current = kind == m_activity.kind;
    std::string label = current ? std::string(row.label) + ", your current activity"
                                : "Switch to " + std::string(row.label) + " — " + activityStatus(kind);
    ui::Element dot;
    // The dot marks unfinished plans of the other activities only; the current one shows its plan
    // below.
    if (!current && intentions::hasPlans(kind) && m_options.store->snapshotFor(kind).remaining > 0)
      dot = c.el("span", {{"class", "session-act__plandot"}, {"aria-hidden", "true"}});
    ui::Element glyph = c.icon(row.glyph, "0 0 24 24", "session-act__glyph");
    glyph.setAttr("aria-hidden", "true");
    ui::Element button =
        c.el("button",
             {{"type", "button"},
              {"class", ui::classes({"session-act", {"session-act--current", current}})},
              {"data-kind", activityKindName(kind)},
              {"aria-label", label},
              {"onmousedown", keepFocus},
              {"onclick",
               [this, kind] {
                 // Clicking the current activity does nothing, so it neither publishes again nor
                 // commits a half-typed edit.
                 if (kind != m_activity.kind) switchTo(kind);
               }}},
             {glyph, c.el("span", {{"class", "session-act__label"}, {"aria-hidden", "true"}}, {row.label}), dot});
    if (current) button.setAttr("aria-current", "true");
    buttons.push_back(button);
  }
  if (m_presence == PresenceState::Here) buttons.push_back(buildPresenceControl(c));
  return c.el("div", {{"class", "session-acts"}, {"role", "group"}, {"aria-label", "Your activity"}}, {buttons});
}

ui::Element SessionPopover::buildPresenceControl(ui::Region& c) {
  m_presenceButton = c.el("button",
                          {{"type", "button"},
                           {"class", "session-presence__dot"},
                           {"aria-label", "You are here; change your presence"},
                           {"aria-haspopup", "menu"},
                           {"aria-expanded", m_menuOpen ? "true" : "false"},
                           {"onmousedown", keepFocus},
                           {"onclick", [this] { openMenu(); }},
                           {"onpointerenter",
                            [this](DomEvent& event) {
                              if (!isMouse(event)) return;
                              timers().cancel(m_menuCloseTimer);
                              timers().cancel(m_menuOpenTimer);
                              // Both timers were cancelled just before, so re-entering keeps an
                              // open menu open and restarts the wait. The state is tested again at
                              // the end because popover and presence may have changed during it.
                              m_menuOpenTimer = after(kPresenceMenuOpenDelayMs, [this] {
                                m_menuOpenTimer = 0;
                                if (m_open && m_presence == PresenceState::Here) openMenu();
                              });
                            }},
                           {"onpointerleave",
                            [this](DomEvent& event) {
                              if (!isMouse(event)) return;
                              timers().cancel(m_menuOpenTimer);
                              closeMenuSoon();
                            }}},
                          {c.el("span", {{"class", "session-presence__mark"}, {"aria-hidden", "true"}}),
                           c.el("span", {{"class", "session-presence__word"}}, {"Here"})});
  // onPressAnywhere looks for this wrapper by its class to recognise presses on the control.
  return c.el("div", {{"class", "session-presence"}}, {m_presenceButton});
}

ui::Element SessionPopover::buildPauseActions(ui::Region& c) {
  return c.el("div", {{"class", "session-presence-actions"}},
              {c.el("button",
                    {{"type", "button"},
                     {"class", "session-action session-action--primary"},
                     {"onclick", [this] { changePresence(PresenceState::Here); }}},
                    {"Resume"}),
               c.el("button",
                    {{"type", "button"},
                     {"class", "session-action"},
                     {"onclick", [this] { changePresence(PresenceState::Away); }}},
                    {"I’m away"})});
}

ui::Element SessionPopover::buildDetailLine(ui::Region& c) {
  const ActivityRow& row = activityTable(m_activity.kind);
  std::string label = row.prefix ? fieldLabel(row, *row.prefix)
                                 : (row.ask ? std::string(*row.ask) : "Optional " + std::string(row.label) + " detail");
  // The activity's own detail wins; what the store remembers for this kind fills the field only
  // when the activity has none.
  std::string value =
      !m_activity.detail.empty() ? m_activity.detail : m_options.store->detail(m_activity.kind).value_or("");
  m_detailInput = c.el("input", {{"type", "text"},
                                 {"class", "session-detail-line__input"},
                                 {"maxlength", std::to_string(kDetailMaxCodePoints)},
                                 {"spellcheck", "false"},
                                 {"autocomplete", "off"},
                                 {"placeholder", row.example ? std::string(*row.example) : std::string()},
                                 {"aria-label", label},
                                 {"data-intention-control-id", kDetailControl},
                                 {"onkeydown",
                                  [this](DomEvent& event) {
                                    // During composition Enter and Escape belong to the input
                                    // method, which uses them to accept or drop a candidate.
                                    if (event.isComposing) return;
                                    if (event.key == "Enter") {
                                      event.preventDefault();
                                      commitDetail(true);
                                    } else if (event.key == "Escape") {
                                      event.preventDefault();
                                      event.stopPropagation();
                                      // The old text goes back before the blur, because the blur
                                      // schedules commitLeftFields, which would otherwise commit
                                      // the abandoned text.
                                      m_detailInput.setValue(m_activity.detail);
                                      m_detailInput.dom().blur(m_detailInput.id());
                                    }
                                  }},
                                 {"onblur", [this] {
                                    if (m_rebuilding) return;
                                    // Put off until the focus has landed, so that commitLeftFields
                                    // can see which control it went to.
                                    after(0, [this] { commitLeftFields(); });
                                  }}});
  m_detailInput.setValue(value);
  ui::Element line = c.el("div", {{"class", "session-detail-line"}}, {m_detailInput});
  if (row.prefix) m_detailPrefix = std::make_unique<DetailPrefix>(m_platform, m_detailInput, *row.prefix);
  return line;
}

ui::Element SessionPopover::buildPlanEditor(ui::Region& c) {
  // A snapshot of another kind's plan must not be edited under this activity; the body is then
  // left empty.
  if (!m_snapshot.state || m_snapshot.state->kind != m_activity.kind) return {};
  const ActivityRow& row = activityTable(m_activity.kind);
  ui::Element editor = c.el("div", {{"class", "intention-editor session-intentions"}});
  const auto& items = m_snapshot.state->items;
  if (items.empty()) {
    editor.append(buildFirstEntry(c, row));
    return editor;
  }
  std::optional<CurrentThing> current = intentions::currentThingOf(*m_snapshot.state);
  // Only the first item is shown with the activity's prefix and without a remove button.
  for (std::size_t i = 0; i < items.size(); ++i) editor.append(buildItem(c, items[i], i == 0, current, row));
  return editor;
}

ui::Element SessionPopover::buildFirstEntry(ui::Region& c, const ActivityRow& row) {
  // A row without a prefix falls back to its verb, so the field always has a lead-in; buildItem
  // does the same.
  std::string prefix(row.prefix ? *row.prefix : row.verb);
  auto entry = std::make_unique<IntentionRow>(
      m_platform, IntentionRow::Options{.kind = IntentionRow::Kind::Intention,
                                        .placeholder = row.example ? std::string(*row.example) : std::string(),
                                        .label = fieldLabel(row, prefix),
                                        .removeLabel = "Clear this focus",
                                        .controlId = std::string(kFirstEntryControl),
                                        .prefix = prefix,
                                        .removeHidden = true,
                                        .onKeyDown =
                                            [this](DomEvent& event) {
                                              if (event.isComposing) return;
                                              if (event.key == "Enter") {
                                                event.preventDefault();
                                                // Enter adds the item and moves the focus to its new
                                                // row; leaving by blur adds it too but lets the
                                                // focus go where the user sent it.
                                                addFirstItem(true);
                                              } else if (event.key == "Escape") {
                                                event.preventDefault();
                                                event.stopPropagation();
                                                // Emptied before the blur, so that addFirstItem,
                                                // called by the blur, finds no text and adds
                                                // nothing.
                                                m_platform.dom.setValue(event.target, "");
                                                m_platform.dom.blur(event.target);
                                              }
                                            },
                                        .onBlur =
                                            [this] {
                                              if (!m_rebuilding) addFirstItem(false);
                                            }});
  // Taken before the row is moved into m_rows, which keeps it alive until the next rebuild;
  // afterwards entry is null.
  ui::Element line = entry->root();
  m_rows.push_back(std::move(entry));
  return c.el("section", {{"class", "intention-entry intention-entry--session"}}, {line});
}

ui::Element SessionPopover::buildItem(ui::Region& c, const PlanItem& item, bool first,
                                      const std::optional<CurrentThing>& current, const ActivityRow& row) {
  std::string prefix(row.prefix ? *row.prefix : row.verb);
  // A rebuild in the middle of an edit shows the typed text, not the stored one. If a row stored
  // as "Call Ana" has been changed to "Call An", the new field again holds "Call An".
  auto pendingText = [this](const std::string& id, const std::string& text) {
    return m_pendingRename && m_pendingRename->id == id ? m_pendingRename->current : text;
  };
  // The first item's remove button is hidden; it is removed by emptying its text, which
  // commitRename turns into a removal.
  auto itemRow = std::make_unique<IntentionRow>(
      m_platform,
      IntentionRow::Options{
          .kind = IntentionRow::Kind::Intention,
          .value = pendingText(item.id, item.text),
          .label = "Edit " + item.text,
          .removeLabel = "Remove " + item.text,
          .controlId = item.id,
          .prefix = first ? std::optional<std::string>(prefix) : std::nullopt,
          .removeHidden = first,
          .onRemove = [this, id = item.id] { m_options.store->remove(id); },
          .onInput = [this, id = item.id, text = item.text](const std::string& typed) { onRowInput(id, text, typed); },
          .onKeyDown = [this, id = item.id, first](DomEvent& event) { onRowKey(id, false, first, event); },
          .onBlur = [this] { onRowBlur(); }});
  ui::Element line = itemRow->root();
  m_rows.push_back(std::move(itemRow));

  ui::Element steps = c.el("div", {{"class", "intention-entry__steps"}});
  for (const auto& step : item.steps) {
    auto stepRow = std::make_unique<IntentionRow>(
        m_platform,
        IntentionRow::Options{.kind = IntentionRow::Kind::Step,
                              .value = pendingText(step.id, step.text),
                              .label = "Edit " + step.text,
                              .removeLabel = "Remove " + step.text,
                              .controlId = step.id,
                              .checkable = true,
                              .checked = step.done,
                              .checkLabel = (step.done ? "Restore " : "Finish ") + step.text,
                              .onCheck = [this, id = step.id](bool done) { m_options.store->toggle(id, done); },
                              .onRemove = [this, id = step.id] { m_options.store->remove(id); },
                              .onInput = [this, id = step.id,
                                          text = step.text](const std::string& typed) { onRowInput(id, text, typed); },
                              .onKeyDown = [this, id = step.id](DomEvent& event) { onRowKey(id, true, false, event); },
                              .onBlur = [this] { onRowBlur(); }});
    ui::Element stepRoot = stepRow->root();
    stepRoot.addClass("session-intention__child-row");
    stepRoot.setClass("intention-step--current", current && current->stepId == step.id);
    if (ui::Element mark = stepRoot.query(".intention-step__mark")) mark.addClass("session-intention__leading-symbol");
    steps.append(stepRoot);
    m_rows.push_back(std::move(stepRow));
  }

  // There is at most one draft step in the whole editor, so this holds for one item at most.
  bool drafting = m_pendingStep && m_pendingStep->parentId == item.id;
  ui::Element another;
  if (drafting) {
    another = c.el("button",
                   {{"type", "button"},
                    {"class", "intention-entry__decompose session-intention__another"},
                    {"aria-label", "Add another thing to do"},
                    {"onmousedown", keepFocus},
                    {"onclick", [this] { commitStep(StepThen::OpenAnother); }}},
                   {c.icon(kPlusGlyph, "0 0 16 16", "intention-entry__plus session-intention__leading-symbol"),
                    c.el("span", {{"class", "intention-entry__add-label"}}, {"Something to do"})});
    // A further step makes sense only once this one has text, counted after cleaning: a draft of
    // spaces keeps the button hidden.
    setHidden(another, intentions::cleanIntentionText(m_pendingStep->text).empty());
    // Typing into the draft updates m_pendingStep and the other button's visibility directly,
    // without a refresh, so the field and its caret are left alone. The text outlives rebuilds
    // because it sits in m_pendingStep and not in the field.
    auto draft = std::make_unique<IntentionRow>(
        m_platform, IntentionRow::Options{
                        .kind = IntentionRow::Kind::Step,
                        .value = m_pendingStep->text,
                        .placeholder = "Something to do",
                        .label = "Add something to do within " + item.text,
                        .removeLabel = "Remove this item",
                        .controlId = "draft-" + item.id,
                        .onRemove = [this] { abandonStep(); },
                        .onInput =
                            [this, another](const std::string& typed) {
                              // The draft may already have been committed or abandoned by the time
                              // an input event arrives.
                              if (!m_pendingStep) return;
                              m_pendingStep->text = typed;
                              setHidden(another, intentions::cleanIntentionText(typed).empty());
                            },
                        .onKeyDown =
                            [this](DomEvent& event) {
                              if (event.isComposing) return;
                              if (event.key == "Enter") {
                                event.preventDefault();
                                // The focus goes to the add button, so Enter once more opens the
                                // next draft.
                                commitStep(StepThen::FocusAdd);
                              } else if (event.key == "Escape" ||
                                         (event.key == "Backspace" && m_pendingStep && m_pendingStep->text.empty())) {
                                // The key is seen before the field changes: Backspace on "a" still
                                // finds text and just deletes it, and only the next Backspace
                                // gives up the draft. Stopping propagation keeps Escape from
                                // closing the popover too.
                                event.preventDefault();
                                event.stopPropagation();
                                abandonStep();
                              }
                            },
                        .onBlur = [this] { onRowBlur(); }});
    ui::Element draftRoot = draft->root();
    draftRoot.addClass("session-intention__child-row").addClass("intention-step--session-draft");
    steps.append(draftRoot);
    m_rows.push_back(std::move(draft));
  }

  ui::Element add = c.el("button",
                         {{"type", "button"},
                          {"class", "intention-entry__decompose"},
                          {"aria-label", "Add something to do within " + item.text},
                          {"data-intention-control-id", "add-" + item.id},
                          {"onmousedown", keepFocus},
                          {"onclick", [this, id = item.id] { openStep(id); }}},
                         {c.icon(kPlusGlyph, "0 0 16 16", "intention-entry__plus session-intention__leading-symbol"),
                          c.el("span", {{"class", "intention-entry__add-label"}}, {"Something to do"})});
  // While drafting, this button gives way to the draft row, and the one for another step takes its
  // place below.
  setHidden(add, drafting);
  bool isCurrent = current && current->itemId == item.id;
  return c.el(
      "section",
      {{"class", ui::classes({"intention-entry", "intention-entry--session", {"intention-entry--current", isCurrent}})},
       {"aria-label", item.text},
       {"data-intention-id", item.id}},
      {line, steps, c.el("div", {{"class", "intention-entry__under"}}, {add, another})});
}

// ---------------------------------------------------------------- what the user does

void SessionPopover::switchTo(ActivityKind kind) {
  // Must come before anything else: the pending edits belong to the activity being left, and the
  // commit works on whichever activity is current.
  commitPending();
  std::string detail = remembersDetail(kind) ? m_options.store->detail(kind).value_or("") : std::string();
  // Decided before the store is touched: the focus goes to the new activity's field only if there
  // is nothing in it yet, so that the user can type at once.
  bool focusDetail = remembersDetail(kind) && detail.empty();
  PlanSnapshot plan = m_options.store->snapshotFor(kind);
  bool focusPlan = intentions::hasPlans(kind) && (!plan.state || plan.state->items.empty());
  // Quiet, because this method publishes the switch itself; onStoreChange would compare plans of
  // two different activities.
  m_quiet = true;
  m_options.store->activate(kind, detail);
  m_quiet = false;
  m_snapshot = m_options.store->snapshot();
  m_activity = intentions::activityFromPlan(Activity{kind, ActivitySource::Manual, detail}, m_snapshot);
  publish();
  refresh();
  // Only after refresh, which builds the fields these ids name.
  if (focusDetail) focusControl(kDetailControl);
  if (focusPlan) focusControl(kFirstEntryControl);
}

void SessionPopover::commitDetail(bool leave) {
  // A no-op without a detail field or for a kind that keeps no detail, so commitPending can call
  // it without asking which editor is shown.
  if (!m_detailInput || !remembersDetail(m_activity.kind)) return;
  ui::Element input = m_detailInput;
  std::string text = stripActivityPrefix(m_activity.kind, cleanDetail(input.value()));
  // Unchanged text is neither stored nor published, which makes it harmless that both Enter and
  // the blur after it lead here.
  if (text != m_activity.detail) {
    ActivityKind kind = m_activity.kind;
    m_quiet = true;
    m_options.store->activate(kind, text);
    m_quiet = false;
    m_snapshot = m_options.store->snapshot();
    m_activity = intentions::activityFromPlan(Activity{kind, ActivitySource::Manual, text}, m_snapshot);
    publish();
    refresh();
  }
  // Reads m_detailInput afresh, since the refresh above has replaced the field; the one held in
  // input is no longer in the page.
  if (leave && m_detailInput) m_platform.dom.blur(m_detailInput.id());
}

void SessionPopover::commitPending() {
  // The draft goes first; an unfinished rename survives the rebuild this causes, because buildItem
  // shows its pending text. Each part does nothing when it has nothing to commit.
  commitStep(StepThen::StayPut);
  commitRename();
  commitDetail(false);
}

void SessionPopover::commitRename() {
  if (!m_pendingRename) return;
  // Taken out before the store is called: its change triggers a rebuild, and a rename still
  // pending would put the typed text back into the row and could be committed twice.
  PendingRename rename = std::move(*m_pendingRename);
  m_pendingRename.reset();
  std::string text = intentions::cleanIntentionText(rename.current);
  bool prefixedFirst =
      m_snapshot.state && !m_snapshot.state->items.empty() && m_snapshot.state->items.front().id == rename.id;
  // Emptying the first item is the way to remove it. Any other row emptied keeps its text: "Buy
  // milk" cleared to nothing shows "Buy milk" again.
  if (text.empty() && prefixedFirst) {
    m_options.store->remove(rename.id);
  } else if (text.empty() || text == rename.before) {
    refresh();  // the row shows its text again
  } else {
    m_options.store->rename(rename.id, text);
  }
}

void SessionPopover::commitStep(StepThen then) {
  if (!m_pendingStep) return;
  // Cleared before the store is called, so the rebuild that follows no longer shows the draft next
  // to the step just added.
  PendingStep step = std::move(*m_pendingStep);
  m_pendingStep.reset();
  std::string parent = step.parentId;
  if (!intentions::cleanIntentionText(step.text).empty()) {
    m_options.store->add(step.text, parent);  // refreshes
  } else {
    // A blank draft adds nothing, but its row still has to disappear.
    refresh();
  }
  // Both need the rebuild above to be done: OpenAnother starts a fresh draft under the same
  // parent, FocusAdd finds the add button visible again. StayPut leaves the focus alone.
  if (then == StepThen::OpenAnother) openStep(parent);
  if (then == StepThen::FocusAdd) focusControl("add-" + parent);
}

void SessionPopover::abandonStep() {
  if (!m_pendingStep) return;
  // Copied before the reset, which destroys the string, as the id is needed for the focus
  // afterwards.
  std::string parent = m_pendingStep->parentId;
  m_pendingStep.reset();
  refresh();
  focusControl("add-" + parent);
}

void SessionPopover::openStep(const std::string& parentId) {
  // Starting a draft settles other edits first: a rename in progress, and a draft under another
  // item. A draft under the same item is replaced by an empty one, so commitStep takes its text
  // out before calling here.
  commitRename();
  if (m_pendingStep && m_pendingStep->parentId != parentId) commitStep(StepThen::StayPut);
  m_pendingStep = PendingStep{m_activity.kind, parentId, ++m_stepToken, {}};
  refresh();
  focusControl("draft-" + parentId);
}

void SessionPopover::onRowInput(const std::string& id, const std::string& before, const std::string& text) {
  // One rename is pending at a time, so typing in a second row commits the first. The old text is
  // recorded on the first keystroke only; later ones change just the current text, and the store
  // hears nothing until the commit.
  if (m_pendingRename && m_pendingRename->id != id) commitRename();
  if (!m_pendingRename) m_pendingRename = PendingRename{id, before, text};
  m_pendingRename->current = text;
}

void SessionPopover::onRowKey(const std::string& id, bool step, bool prefixedFirst, DomEvent& event) {
  ui::Element field(m_platform.dom, event.target);
  if (ui::Element editor = field.closest(".intention-editor")) {
    // Moving between rows gets the first look at the key; when it has handled it, nothing below
    // may act on it as well.
    if (intentions::moveBetweenRows(m_platform.dom, editor.id(), event)) return;
  }
  if (event.isComposing) return;
  bool pending = m_pendingRename && m_pendingRename->id == id;
  if (event.key == "Enter") {
    event.preventDefault();
    // Enter on text that is the same after cleaning just leaves the field. Typing a trailing
    // space, if cleaning drops it, is no rename.
    bool unchanged = !pending || intentions::cleanIntentionText(m_pendingRename->current) == m_pendingRename->before;
    if (unchanged) {
      m_pendingRename.reset();
      // Nothing is left to commit, so the blur is kept from scheduling commitLeftFields.
      m_rebuilding = true;
      m_platform.dom.blur(event.target);
      m_rebuilding = false;
      return;
    }
    commitRename();
    (void)prefixedFirst;
  } else if (event.key == "Escape") {
    event.preventDefault();
    event.stopPropagation();
    if (pending) m_pendingRename.reset();
    // Redraws the row with its stored text. The rebuild puts the focus into the new field, so the
    // active element is asked for again and blurred instead of event.target, which has been
    // replaced.
    refresh();
    NodeId active = m_platform.dom.activeElement();
    m_rebuilding = true;
    m_platform.dom.blur(active);
    m_rebuilding = false;
  } else if (event.key == "Backspace" && step && field.value().empty()) {
    event.preventDefault();
    if (pending) m_pendingRename.reset();
    m_options.store->remove(id);
  }
}

void SessionPopover::onRowBlur() {
  // A blur caused by a rebuild or by closing is not the user leaving the row.
  if (m_rebuilding) return;
  // After the focus has landed where it goes, so that the rebuild keeps it there.
  after(0, [this] { commitLeftFields(); });
}

void SessionPopover::commitLeftFields() {
  NodeId active = m_platform.dom.activeElement();
  std::optional<std::string> control;
  if (root().contains(ui::Element(m_platform.dom, active)))
    control = m_platform.dom.getAttribute(active, "data-intention-control-id");
  // Each edit is committed unless its own field has the focus; with the focus outside the popover,
  // control is empty and differs from every id. Going from "draft-7" to "add-7" commits the draft,
  // while returning to "draft-7" leaves it open.
  if (m_pendingStep && control != "draft-" + m_pendingStep->parentId) commitStep(StepThen::StayPut);
  if (m_pendingRename && control != m_pendingRename->id) commitRename();
  if (m_detailInput && control != kDetailControl) commitDetail(false);
  // Needed even if nothing was committed: a close waiting for the field to lose the focus is
  // carried out from here.
  afterRefresh();
}

void SessionPopover::addFirstItem(bool focusIt) {
  // Enter and blur can both ask for the same text. Once it has been added, further calls do
  // nothing until rebuildContent has made a new field.
  if (m_entryAdded) return;
  std::vector<ui::Element> fields = root().queryAll(".intention-entry__input");
  if (fields.empty()) return;
  std::string text = fields.front().value();
  if (intentions::cleanIntentionText(text).empty()) return;
  m_entryAdded = true;
  std::optional<std::string> id = m_options.store->add(text);  // refreshes
  // The new row's control id is the item's id, and the rebuild has already happened; if the store
  // gives no id there is no row to go to.
  if (id && focusIt) focusControl(*id);
}

void SessionPopover::changePresence(PresenceState presence) {
  // The user's side of a presence change; setPresence is the room's. The value is recorded before
  // the callback so that its echo is recognised, and going away closes the popover before refresh
  // brings up the overlay.
  if (presence == m_presence) return;
  m_presence = presence;
  remember(m_sentPresences, presence);
  if (m_options.onPresenceChange) m_options.onPresenceChange(presence);
  if (presence == PresenceState::Away) close();
  refresh();
}

// ---------------------------------------------------------------- the presence menu

void SessionPopover::openMenu() {
  // The presence button exists only in Here, so the menu can mark Here as checked without looking,
  // and choosing it merely closes the menu.
  if (m_menuOpen || !m_presenceButton) return;
  m_menuOpen = true;
  ui::Region& c = m_menu;
  ui::Element menu = c.el("div",
                          {{"class", "session-presence-menu"},
                           {"role", "menu"},
                           {"aria-label", "Your presence"},
                           {"onpointerenter",
                            [this](DomEvent& event) {
                              if (!isMouse(event)) return;
                              // Moving onto the menu means leaving the popover, as the menu is
                              // mounted in the room; that exit started both close timers or may
                              // have, and both are stopped here.
                              timers().cancel(m_closeTimer);
                              timers().cancel(m_menuCloseTimer);
                            }},
                           {"onpointerleave",
                            [this](DomEvent& event) {
                              if (!isMouse(event)) return;
                              closeSoon();
                              closeMenuSoon();
                            }}},
                          {c.el("button",
                                {{"type", "button"},
                                 {"class", "session-presence-menu__item session-presence-menu__item--current"},
                                 {"role", "menuitemradio"},
                                 {"aria-checked", "true"},
                                 {"onclick", [this] { closeMenu(); }}},
                                {c.el("span", {{"class", "session-presence__mark"}, {"aria-hidden", "true"}}), "Here"}),
                           c.el("button",
                                {{"type", "button"},
                                 {"class", "session-presence-menu__item"},
                                 {"role", "menuitemradio"},
                                 {"aria-checked", "false"},
                                 {"onclick", [this] { changePresence(PresenceState::Away); }}},
                                {c.icon(kAwayGlyph, "0 0 24 24", "session-away-mark"), "Away"})});
  c.setRoot(menu);
  c.mount(adopt(m_options.root));
  Rect control = m_presenceButton.rect();
  double windowWidth = m_platform.page.windowSize().width;
  // Placed from the button's position in the window, 7 pixels below it, with right edges aligned
  // but at least 12 from the window's side: in a window of 1000, a button ending at 950 gives
  // right 50, one ending at 995 gives 12.
  menu.setStyle("top", px(control.bottom() + 7));
  menu.setStyle("right", px(std::max(12.0, windowWidth - control.right())));
  m_presenceButton.setAttr("aria-expanded", "true");
}

void SessionPopover::closeMenu() {
  // The timers are cancelled even if no menu is open, so that a hover still waiting to open one
  // does not do so after the popover has closed.
  timers().cancel(m_menuOpenTimer);
  timers().cancel(m_menuCloseTimer);
  m_menuOpenTimer = m_menuCloseTimer = 0;
  if (!m_menuOpen) return;
  m_menuOpen = false;
  m_menu.reset();
  // A rebuild without a presence control has emptied the handle.
  if (m_presenceButton) m_presenceButton.setAttr("aria-expanded", "false");
}

void SessionPopover::closeMenuSoon() {
  // The delay lets the pointer cross the gap between button and menu; entering either one cancels
  // it.
  timers().cancel(m_menuCloseTimer);
  m_menuCloseTimer = after(kPresenceMenuCloseDelayMs, [this] {
    m_menuCloseTimer = 0;
    closeMenu();
  });
}

}  // namespace lanternby
