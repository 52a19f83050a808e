/*
 * Shows one person at a time on a single reusable card placed beside an anchor point. show() fills
 * the sections from a CardRequest, unhides the card and only then places it, because placement
 * measures its real size. One timer keeps the texts that depend on time current, and updates from
 * the room find their buttons through maps keyed by action or gesture. When the pointer leaves, an
 * unpinned card closes after a delay; close() clears the person's state, so a late update finds
 * nobody to change.
 */
#include "person_card.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gestures.h"
#include "interface/core/ui/css_number.h"
#include "interface/core/vocabulary/asset_url.h"
#include "interface/core/vocabulary/local_time.h"
#include "common/text.h"
#include "social_glyphs.h"
#include "social_text.h"

namespace lanternby::social {

namespace {

constexpr double kEdgeMargin = 12;
constexpr double kBubbleGap = 12;
// Added to the anchor's radius: with a radius of 20 the card starts 34 pixels from the anchor's
// centre.
constexpr double kSeatGap = 14;
constexpr char kReducedMotion[] = "(prefers-reduced-motion: reduce)";
constexpr char kPreviewHost[] = "https://i.ytimg.com";

// Moves a length to the nearest whole device pixel. At a ratio of 1.5, 100.4 becomes 150.6, rounds
// to 151 and returns as about 100.67. A ratio that is zero, negative or not a number counts as 1.
double roundToDevicePixels(double value, double ratio) {
  if (!(ratio > 0)) ratio = 1;
  return std::round(value * ratio) / ratio;
}

// std::clamp is undefined when low is above high, which happens when the card is larger than the
// window. For a card of 400 in a window of 300, high is -112, and the result is the low edge, 12,
// so the card's start stays in view.
double clampTo(double value, double low, double high) { return high < low ? low : std::clamp(value, low, high); }

// The shared height of the card and the bubble, or 0 when they are apart.
double verticalOverlap(double top, double height, const Rect& bubble) {
  return std::max(0.0, std::min(top + height, bubble.bottom()) - std::max(top, bubble.top));
}

// Minutes and two-digit seconds: 75.9 gives "1:15". Hours are not split off, so 3725 gives
// "62:05", and a negative time gives "0:00".
std::string clockText(double seconds) {
  long long whole = std::max(0LL, static_cast<long long>(std::floor(seconds)));
  std::string rest = std::to_string(whole % 60);
  if (rest.size() < 2) rest = "0" + rest;
  return std::to_string(whole / 60) + ":" + rest;
}

// Carries the last sample forward to now. Position 100, sampled five seconds ago at rate 1.5,
// gives 107.5 and so 107. A paused video stays at its sample, and a sample time ahead of the clock
// adds nothing.
double watchingPosition(const presence::Watching& watching, double now) {
  double position = watching.position;
  if (watching.playing) position += std::max(0.0, (now - watching.sampledAt) / 1000) * watching.rate;
  return std::max(0.0, std::floor(position));
}

}  // namespace

// Builds the frame of the card once. The menu, actions, gestures, activity line and watching row
// each get a region of their own, so that one can be rebuilt without disturbing the others.
PersonCard::PersonCard(Platform& platform, UpdateReadiness* readiness, std::function<double()> now)
    : Region(platform),
      m_platform(platform),
      m_readiness(readiness),
      m_now(now ? std::move(now) : std::function<double()>([&platform] { return platform.clock.nowMs(); })),
      m_cooldowns(
          platform, [this] { return m_now(); },
          [this](NodeId button) {
            // The news may concern a button other than the one being described; the line is
            // rewritten only for the described one.
            if (m_described && m_described.id() == button) refreshDescription();
          }),
      m_menuPart(platform),
      m_actionsPart(platform),
      m_gesturesPart(platform),
      m_linePart(platform),
      m_watchingPart(platform) {
  m_name = el("div", {{"class", "card__name"}});
  m_flag = el("img", {{"class", "card__flag"}, {"alt", ""}, {"decoding", "async"}});
  m_origin = el("span", {{"class", "card__origin"}, {"role", "group"}, {"hidden", true}}, {m_flag});
  m_profile = el("button",
                 {{"type", "button"},
                  {"class", "card__profile"},
                  {"hidden", true},
                  {"onclick",
                   [this](DomEvent& event) {
                     event.stopPropagation();
                     if (m_onViewProfile) m_onViewProfile();
                   }}},
                 {icon(glyphs::kPerson, "0 0 24 24", "card__profile-glyph")});
  m_more = el("button",
              {{"type", "button"},
               {"class", "card__more"},
               {"aria-label", "More actions"},
               {"aria-haspopup", "menu"},
               {"aria-expanded", "false"},
               {"hidden", true},
               {"onclick",
                [this](DomEvent& event) {
                  event.stopPropagation();
                  toggleMenu();
                }}},
              {"···"});
  m_header = el("div", {{"class", "card__header"}}, {m_name, m_origin, m_profile, m_more});
  // The root is also kept in a member. replace() returns a new element, so each rebuild must store
  // its result back in that member, or later calls would write to the old one.
  m_linePart.setRoot(m_linePart.el("div", {{"class", "card__line"}}));
  m_line = m_linePart.root();
  m_meta = el("div", {{"class", "card__meta"}});
  m_pin = icon(glyphs::kMapPin, "0 0 24 24", "card__pin");
  m_whereText = el("span");
  m_where = el("div", {{"class", "card__where"}}, {m_pin, m_whereText});
  m_text = el("div", {{"class", "card__text"}}, {m_header, m_line, m_meta, m_where});
  m_watchingPart.setRoot(m_watchingPart.el(
      "div", {{"class", "card__watching"}, {"hidden", true}, {"aria-label", "What this person is watching"}}));
  m_watching = m_watchingPart.root();
  m_body = el("div", {{"class", "card__body"}}, {m_text, m_watching});
  m_gesturesPart.setRoot(m_gesturesPart.el("div", {{"class", "card__gestures"}, {"hidden", true}}));
  m_gestures = m_gesturesPart.root();
  m_actionsPart.setRoot(m_actionsPart.el("div", {{"class", "card__actions"}, {"hidden", true}}));
  m_actions = m_actionsPart.root();
  m_menuPart.setRoot(m_menuPart.el("div", {{"class", "card__menu"}, {"role", "menu"}, {"hidden", true}}));
  m_menu = m_menuPart.root();
  m_extra = el("div", {{"class", "card__extra"}, {"hidden", true}});
  setRoot(el("div",
             {{"class", "card glass"},
              {"hidden", true},
              {"onpointerenter", [this] { hold(); }},
              {"onpointerleave", [this] { hide(); }},
              {"onkeydown", [this](DomEvent& event) { onKeyDown(event); }}},
             {m_body, m_gestures, m_actions, m_menu, m_extra}));
}

// close() stops the timers, releases the update blocker and takes the caller's extra element out
// of the card.
PersonCard::~PersonCard() {
  close();
  m_cooldowns.clear();
}

// The hidden attribute is the one record of whether the card is open; no separate flag has to be
// kept in step.
bool PersonCard::visible() const { return root() && !root().attr("hidden").has_value(); }

bool PersonCard::reducedMotion() { return m_platform.page.matchesMedia(kReducedMotion); }

// ---------------------------------------------------------------- lifecycle

void PersonCard::hold() {
  // Drops a pending close. Entering the card, clicking an action and showing a new person all come
  // through here.
  timers().cancel(m_closeTimer);
  m_closeTimer = 0;
}

// A pinned card ignores the pointer leaving. The pending entrance is cancelled, so a card on its
// way out is not brought in, and hold() makes repeated calls restart the delay instead of adding
// timers.
void PersonCard::hide() {
  if (m_pinned) return;
  timers().cancel(m_enterFrame);
  m_enterFrame = 0;
  hold();
  m_closeTimer = after(kCardCloseDelayMs, [this] {
    m_closeTimer = 0;
    close();
  });
}

// Also runs on a card that is already closed. The state is cleared before the check for a root,
// since only the steps after it touch the element.
void PersonCard::close() {
  hold();
  timers().cancel(m_enterFrame);
  timers().cancel(m_refreshTimer);
  m_enterFrame = m_refreshTimer = 0;
  m_cooldowns.clear();
  m_gestureButtons.clear();
  m_actionButtons.clear();
  m_readyDescriptions.clear();
  m_hovered.clear();
  m_focused.clear();
  m_described = {};
  m_current.reset();
  m_currentWatching.reset();
  m_watchingRest = {};
  // The callbacks are dropped here, so a caller that still needs one must copy it before closing,
  // as onKeyDown() does.
  m_restoreFocus = m_escapeAction = m_onViewProfile = nullptr;
  m_pinned = false;
  m_updateBlocker.reset();
  // The extra element comes from the caller, who may have moved it elsewhere by now. It is taken
  // out only while it still sits in this card.
  if (m_extraShown) {
    if (m_extraShown.parent() == m_extra) m_extraShown.remove();
    m_extraShown = {};
  }
  if (!root()) return;
  closeMenu();
  root().setAttr("hidden", "").removeClass("card--in").removeClass("card--pinned").removeClass("card--own");
  root().removeClass("card--composing").removeClass("card--left");
  root().setStyle("min-height", "");
}

void PersonCard::setPinned(bool pinned) {
  m_pinned = pinned;
  if (root()) root().setClass("card--pinned", pinned);
  // A pinned card holds back updates of the page. The check for an active blocker keeps a second
  // call from taking another one.
  if (pinned && !m_updateBlocker.active() && m_readiness)
    m_updateBlocker = m_readiness->holdUpdateBlocker(update_blocker::kPersonCard);
  if (!pinned) m_updateBlocker.reset();
}

// ---------------------------------------------------------------- filling

void PersonCard::show(CardRequest request) {
  // A close still pending from the previous person would otherwise shut the card just filled.
  hold();
  // The old buttons are about to be replaced, so their ids must leave both sets. A described
  // button left over would also stop renderWhere() from writing the new person's place.
  m_hovered.clear();
  m_focused.clear();
  m_described = {};
  root().setStyle("min-height", "");
  setPinned(request.pinned);
  const presence::Occupant& person = request.person;
  root().setClass("card--own", person.you);

  // Header controls and the "···" menu.
  bool menuOptions = !person.you && request.options && request.options->onMute;
  m_restoreFocus = request.options ? request.options->restoreFocus : nullptr;
  m_escapeAction = request.escapeAction;
  m_onViewProfile = request.options ? request.options->onViewProfile : nullptr;
  // onMute alone decides whether there is a menu: without it the button stays hidden, even if
  // other options are set. The user's own card has none either.
  if (menuOptions)
    m_more.removeAttr("hidden");
  else
    m_more.setAttr("hidden", "");
  if (request.options && request.options->onViewProfile) {  // no profile to open: no button
    m_profile.removeAttr("hidden");
    m_profile.setAttr("aria-label",
                      person.you ? std::string("View your profile") : "View " + person.name + "'s profile");
  } else {
    m_profile.setAttr("hidden", "");
  }
  closeMenu();
  buildMenu(menuOptions ? *request.options : CardPersonOptions{});

  // Actions and gestures.
  m_cooldowns.clear();
  // Emptied once before both builders run, because lead actions are made in the gesture row yet
  // are registered in the same map as the others.
  m_actionButtons.clear();
  m_gestureButtons.clear();
  m_readyDescriptions.clear();
  std::vector<CardAction> leads, rest;
  // Lead actions go to the front of the gesture row, the others to the box of actions. Each group
  // keeps the order of the request.
  for (CardAction& action : request.actions) (action.lead ? leads : rest).push_back(std::move(action));
  buildActions(rest);

  m_name.setText(person.name);
  // Must be set before the calls that follow: renderMeta() and renderWhere() do nothing without a
  // person, and renderWatching() takes the name from here.
  m_current = person;
  renderActivity(person);
  renderMeta();
  renderWhere();

  m_currentWatching = std::move(request.watching);
  renderWatching();
  buildGestureRow(leads, request.gestures);

  // The previous extra is taken out first, unless its owner has moved it. The same element passed
  // again is simply appended anew.
  if (m_extraShown && m_extraShown.parent() == m_extra) m_extraShown.remove();
  m_extraShown = request.extra;
  if (m_extraShown) {
    m_extra.append(m_extraShown);
    m_extra.removeAttr("hidden");
  } else {
    m_extra.setAttr("hidden", "");
  }
  root().setClass("card--composing", static_cast<bool>(m_extraShown));
  root().setClass("card--left", request.anchor.cardOnLeft);
  // Unhidden before place(), which needs the measured width and height; a hidden element would
  // normally measure zero.
  root().removeAttr("hidden");
  scheduleRefresh();
  place(request);
}

// Rebuilds the menu, hidden. Without onMute it stays empty, which is how show() clears it for a
// person with no options.
void PersonCard::buildMenu(const CardPersonOptions& options) {
  m_menu = m_menuPart.replace([&] {
    ui::Element menu = m_menuPart.el("div", {{"class", "card__menu"}, {"role", "menu"}, {"hidden", true}});
    auto item = [&](const std::string& label, const std::function<void()>& pick, bool danger) {
      // An option without a callback gets no item, so the menu never offers something that would
      // do nothing.
      if (!pick) return;
      // pick refers to options inside the request, which is gone by the time of the click, so the
      // handler needs a copy.
      std::function<void()> run = pick;
      menu.append(m_menuPart.el("button",
                                {{"type", "button"},
                                 {"class", danger ? "card__menu-item card__menu-item--danger" : "card__menu-item"},
                                 {"role", "menuitem"},
                                 {"onclick",
                                  [this, run](DomEvent& event) {
                                    event.stopPropagation();
                                    // Closed before the action runs, since that may close the card
                                    // or show another person on it.
                                    closeMenu();
                                    run();
                                  }}},
                                {label}));
    };
    if (!options.onMute) return menu;
    item(options.muted ? "Edit mute…" : "Mute for me…", options.onMute, false);
    item("Block for me…", options.onBlock, false);
    item("Report…", options.onReport, false);
    // Reached only when the personal options exist, because a menu without onMute has already been
    // returned.
    if (options.moderation) {
      const CardModeration& moderation = *options.moderation;
      menu.append(m_menuPart.el("div", {{"class", "card__menu-label"}, {"role", "presentation"}}, {"Moderation"}));
      item("Remove from this room…", moderation.onRemoveFromRoom, false);
      item("Restrict room messages…", moderation.onMuteMessages, false);
      item("Reset public profile…", moderation.onResetProfile, false);
      item("Suspend from Lanternby…", moderation.onSuspend, true);
      item("Ban permanently…", moderation.onPermanentBan, true);
    }
    return menu;
  });
}

ui::Element PersonCard::cooldownRing(ui::Region& region, bool gesture) {
  ui::Element ring = region.el("svg", {{"class", gesture ? "card__cooldownArc card__cooldownArc--gesture"
                                                         : "card__cooldownArc card__cooldownArc--action"},
                                       {"viewBox", "0 0 24 24"},
                                       {"aria-hidden", "true"}});
  // A pathLength of 100 lets dash lengths on the circle be given as percentages of the full round,
  // whatever its radius.
  ring.append(region.el("circle", {{"class", "card__cooldownTrack"},
                                   {"cx", "12"},
                                   {"cy", "12"},
                                   {"r", gesture ? "10.5" : "9.5"},
                                   {"pathLength", "100"}}));
  return ring;
}

// Makes a button for either row and registers it under its key for later cooldown and pending
// updates. Only onPick is moved out of the action, so callers may still read its label and glyph;
// they also set the class. Of two actions with one key, the later one is registered.
ui::Element PersonCard::actionButton(ui::Region& region, CardAction& action) {
  std::function<void()> pick = std::move(action.onPick);
  ui::Element button;
  button = region.el("button", {{"type", "button"}});
  button.setAttr("aria-label", action.ariaLabel.value_or(action.label));
  ui::Element self = button;
  region.listen(button, "click", [this, self, pick](DomEvent& event) {
    event.stopPropagation();
    // Checked at the click, because a cooldown can begin long after the button was built.
    if (CooldownButtons::isDisabled(self)) return;
    hold();
    if (pick) pick();
  });
  watchDescription(region, button);
  m_cooldowns.setBaseLabel(button, action.ariaLabel.value_or(action.label));
  m_actionButtons[action.key] = button;
  return button;
}

void PersonCard::buildActions(std::vector<CardAction>& actions) {
  m_actions = m_actionsPart.replace([&] {
    bool sectioned = std::any_of(actions.begin(), actions.end(), [](const CardAction& a) { return a.wide; });
    ui::Element box =
        m_actionsPart.el("div", {{"class", ui::classes({"card__actions", {"card__actions--sectioned", sectioned}})},
                                 {"data-count", std::to_string(actions.size())}});
    if (actions.empty()) box.setAttr("hidden", "");
    for (CardAction& action : actions) {
      bool hasCooldown = action.hasCooldown;
      std::optional<presence::CooldownWindow> cooldown = action.cooldown;
      ui::Element button = actionButton(m_actionsPart, action);
      button.setAttr("class", ui::classes({"card__action",
                                           {"card__action--danger", action.danger},
                                           {"card__action--wide", action.wide},
                                           {"card__action--with-glyph", !action.glyph.empty()}}));
      if (!action.glyph.empty()) button.append(m_actionsPart.icon(action.glyph, "0 0 24 24", "card__actionGlyph"));
      ui::Element label = m_actionsPart.el("span", {{"class", "card__actionLabel"}});
      if (hasCooldown) label.append(cooldownRing(m_actionsPart, false));
      label.append(m_actionsPart.text(action.label));
      button.append(label);
      box.append(button);
      // The spent class has to agree with the one setActionCooldown() picks later for buttons
      // outside the gesture row.
      m_cooldowns.apply(button, cooldown, "card__action--spent");
    }
    return box;
  });
}

void PersonCard::buildGestureRow(std::vector<CardAction>& leads, std::vector<CardGesture>& gestures) {
  m_gestures = m_gesturesPart.replace([&] {
    ui::Element row = m_gesturesPart.el("div", {{"class", "card__gestures"}});
    for (CardAction& lead : leads) {
      std::string label = lead.label;
      Glyph glyph = lead.glyph;
      ui::Element button = actionButton(m_gesturesPart, lead);
      // This class is more than styling: setActionCooldown() and setActionPending() look for it to
      // choose between gesture and action classes.
      button.setAttr("class", "card__gesture card__gesture--lead");
      ui::Element visual = m_gesturesPart.el("span", {{"class", "card__gestureVisual"}});
      if (!glyph.empty()) visual.append(m_gesturesPart.icon(glyph, "0 0 24 24", "card__gestureGlyph"));
      button.append(visual);
      // Lead and gesture buttons show only a glyph, so their label is kept for the where line. It
      // is stored under the element's id, which is why the map is emptied when the buttons are
      // rebuilt.
      m_readyDescriptions[button.id()] = label;
      row.append(button);
    }
    // The dividing rule is drawn only when there is something on both sides of it.
    if (!leads.empty() && !gestures.empty())
      row.append(m_gesturesPart.el("span", {{"class", "card__rule"}, {"aria-hidden", "true"}}));
    for (CardGesture& gesture : gestures) {
      std::function<void()> send = std::move(gesture.onSend);
      ui::Element button =
          m_gesturesPart.el("button", {{"type", "button"}, {"class", "card__gesture"}, {"aria-label", gesture.label}});
      ui::Element self = button;
      m_gesturesPart.listen(button, "click", [self, send](DomEvent& event) {
        event.stopPropagation();
        if (CooldownButtons::isDisabled(self)) return;
        if (send) send();
      });
      watchDescription(m_gesturesPart, button);
      ui::Element visual = m_gesturesPart.el("span", {{"class", "card__gestureVisual"}});
      visual.append(cooldownRing(m_gesturesPart, true));
      if (!gesture.glyph.empty()) visual.append(m_gesturesPart.icon(gesture.glyph, "0 0 24 24", "card__gestureGlyph"));
      button.append(visual);
      row.append(button);
      m_cooldowns.setBaseLabel(button, gesture.label);
      m_readyDescriptions[button.id()] = gesture.label;
      // Filed under the kind, the name by which the room reports cooldowns and pending sends.
      m_gestureButtons[gesture.kind] = button;
      m_cooldowns.apply(button, gesture.cooldown, "card__gesture--spent");
    }
    if (leads.empty() && gestures.empty()) row.setAttr("hidden", "");
    return row;
  });
}

void PersonCard::renderActivity(const presence::Occupant& person) {
  const Activity& activity = person.activity;
  std::string focus(text::trim(activity.focus)), detail(text::trim(activity.detail));
  // Two levels are shown only when both texts are set and differ. Focus "thesis" with detail
  // "chapter 2" gives the thesis as the main line and "now · chapter 2" below. If they are equal,
  // or one is empty, a single line is enough.
  bool hierarchy = !focus.empty() && !detail.empty() && focus != detail;
  const ActivityRow& row = activityTable(activity.kind);
  m_line = m_linePart.replace([&] {
    ui::Element line =
        m_linePart.el("div", {{"class", ui::classes({"card__line", {"card__activity--hierarchy", hierarchy}})}});
    // Only work and study can be shown as done; for other kinds the flag is passed over and the
    // usual phrase is built.
    if (activity.done && (activity.kind == ActivityKind::Work || activity.kind == ActivityKind::Study)) {
      line.append(m_linePart.el(
          "span", {{"class", "card__activity-done"}, {"aria-label", std::string(row.label) + " plan done for now"}},
          {"done for now"}));
      return line;
    }
    // A view into focus or detail, both of which live until the method ends.
    std::optional<std::string_view> subject;
    if (!focus.empty())
      subject = focus;
    else if (!detail.empty())
      subject = detail;
    ActivityPhrase phrase = activityPhrase(activity.kind, subject);
    ui::Element primary = m_linePart.el("span", {{"class", "card__activity-primary"}},
                                        {m_linePart.el("span", {{"class", "card__activity-lead"}}, {phrase.lead})});
    // Collects the same words as one sentence, so that a screen reader does not run the separate
    // spans together.
    std::string aria = phrase.lead;
    if (phrase.detail) {
      primary.append(m_linePart.text(" "));
      primary.append(m_linePart.el("span", {{"class", "card__activity-detail"}}, {*phrase.detail}));
      aria += " " + *phrase.detail;
    }
    line.append(primary);
    if (hierarchy) {
      line.append(
          m_linePart.el("span", {{"class", "card__activity-now"}},
                        {m_linePart.el("span", {{"class", "card__activity-now-label"}}, {"now"}), " · ", detail}));
      aria += ". Right now: " + detail;
    }
    line.setAttr("aria-label", aria);
    return line;
  });
}

void PersonCard::renderMeta() {
  if (!m_current) return;
  // A pause or an absence takes the place of the sitting time; any other state shows how long the
  // person has been seated.
  switch (m_current->presence) {
    case PresenceState::Pause:
      m_meta.setText("Taking a pause");
      break;
    case PresenceState::Away:
      m_meta.setText("Currently away");
      break;
    default:
      m_meta.setText(sittingLabel(m_current->since, now()));
      break;
  }
}

void PersonCard::renderWhere() {
  if (!m_current) return;
  const presence::Occupant& person = *m_current;
  std::string place = person.place ? std::string(text::trim(*person.place)) : std::string();
  std::optional<std::string> time;
  if (person.zone && !person.zone->empty()) time = formatLocalTime(m_platform.intl, *person.zone, now());

  // The flag is brought up to date before the check on m_described, so it is right even while a
  // description occupies the line below.
  if (person.origin && !person.origin->empty()) {
    std::string title = "From " + countryName(m_platform.intl, *person.origin);
    m_flag.setAttr("src", flagUrl(text::asciiLower(*person.origin))).setAttr("title", title);
    m_origin.setAttr("aria-label", title).removeAttr("hidden");
  } else {
    // The source is removed as well, so the previous person's flag cannot linger in the hidden
    // image.
    m_flag.removeAttr("src").removeAttr("title");
    m_origin.removeAttr("aria-label").setAttr("hidden", "");
  }
  if (m_described) return;  // the description holds the line
  // The pin stands for a place; a local time by itself is shown without it.
  if (place.empty())
    m_pin.setAttr("hidden", "");
  else
    m_pin.removeAttr("hidden");
  std::string label;
  if (!place.empty() && time) {
    m_whereText.setText(place + " · " + *time);
    label = "Based in " + place + ", local time " + *time;
  } else if (!place.empty()) {
    m_whereText.setText(place);
    label = "Based in " + place;
  } else if (time) {
    m_whereText.setText(*time);
    label = "Local time " + *time;
  } else {
    m_whereText.setText("");
  }
  if (label.empty())
    m_where.removeAttr("aria-label");
  else
    m_where.setAttr("aria-label", label);
  if (place.empty() && !time)
    m_where.setAttr("hidden", "");
  else
    m_where.removeAttr("hidden");
}

void PersonCard::renderWatching() {
  // Points into the row about to be replaced. It stays empty when nothing is being watched, and
  // the refresh timer then skips it.
  m_watchingRest = {};
  m_watching = m_watchingPart.replace([&] {
    ui::Element box =
        m_watchingPart.el("div", {{"class", "card__watching"}, {"aria-label", "What this person is watching"}});
    if (!m_currentWatching) {
      box.setAttr("hidden", "");
      return box;
    }
    const presence::Watching& state = m_currentWatching->state;
    // Copied for the click handler, because updateWatching() can replace m_currentWatching.
    std::function<void()> tuneIn = m_currentWatching->onTuneIn;
    std::string name = m_current ? m_current->name : std::string();
    std::string clock = clockText(watchingPosition(state, now()));
    std::string act = name.empty() ? std::string("Watch together") : "Watch with " + name;
    // The live forms carry no clock. The other two, such as a channel name with "1:15", are
    // written again by the refresh timer and must keep the same wording there.
    std::string rest;
    if (state.live)
      rest = state.channel ? "Live · " + *state.channel : std::string("Live");
    else
      rest = state.channel ? *state.channel + " · " + clock : "Watching · " + clock;
    ui::Element preview = m_watchingPart.el("span", {{"class", "card__watching-preview"}, {"aria-hidden", "true"}});
    // Encoding the id keeps a quote in it from ending the CSS string, and a slash from changing
    // the path.
    preview.setStyle("background-image", "url(\"" + std::string(kPreviewHost) + "/vi/" +
                                             text::encodeUriComponent(state.videoId) + "/mqdefault.jpg\")");
    ui::Element eq =
        m_watchingPart.el("span", {{"class", state.playing ? "card__watching-eq card__watching-eq--playing"
                                                           : "card__watching-eq card__watching-eq--paused"},
                                   {"aria-hidden", "true"}});
    for (int bar = 0; bar < (state.playing ? 3 : 2); ++bar) eq.append(m_watchingPart.el("i"));
    m_watchingRest = m_watchingPart.el("span", {{"class", "card__watching-sub-rest"}}, {rest});
    // The position is spoken only when the video is paused and the clock stands still, as in "Bo
    // paused Title at 1:15. Watch from here". The timer therefore never has to touch this label.
    std::string aria;
    if (state.playing)
      aria = act + " — " + state.title;
    else
      aria = (name.empty() ? std::string("This person") : name) + " paused " + state.title +
             (state.live ? std::string() : " at " + clock) + ". Watch from here";
    box.append(m_watchingPart.el(
        "button",
        {{"type", "button"},
         {"class", "card__watching-row"},
         {"aria-label", aria},
         {"onclick",
          [tuneIn](DomEvent& event) {
            event.stopPropagation();
            if (tuneIn) tuneIn();
          }}},
        {preview,
         m_watchingPart.el(
             "span", {{"class", "card__watching-copy"}},
             {m_watchingPart.el("span", {{"class", "card__watching-title"}}, {state.title}),
              m_watchingPart.el(
                  "span", {{"class", "card__watching-sub"}},
                  {eq, m_watchingRest, m_watchingPart.el("span", {{"class", "card__watching-sub-act"}}, {act})})})}));
    return box;
  });
}

// ---------------------------------------------------------------- descriptions

// Pointing at a button or focusing it describes it in the where line, until both have left.
void PersonCard::watchDescription(ui::Region& region, ui::Element button) {
  // Makes the handler for one event. The set is captured by reference, which holds because both
  // sets are members of the card and not locals.
  auto track = [this, button](std::set<NodeId>& set, bool in) {
    return [this, button, &set, in](DomEvent&) {
      if (in) {
        set.insert(button.id());
        describe(button);
      } else {
        // Removed before undescribe(), which looks in both sets to see whether anything still
        // holds the description.
        set.erase(button.id());
        undescribe(button);
      }
    };
  };
  region.listen(button, "pointerenter", track(m_hovered, true));
  region.listen(button, "pointerleave", track(m_hovered, false));
  region.listen(button, "focus", track(m_focused, true));
  region.listen(button, "blur", track(m_focused, false));
}

void PersonCard::describe(ui::Element button) {
  m_described = button;
  refreshDescription();
}

void PersonCard::undescribe(ui::Element button) {
  // A button that is focused and pointed at keeps its description when the pointer leaves, since
  // it is still in m_focused. If another button has taken over the line, nothing changes.
  if (!(m_described == button) || m_hovered.count(button.id()) || m_focused.count(button.id())) return;
  m_described = {};
  // Releases the height fixed by refreshDescription(), so the card can fit its own text again.
  root().setStyle("min-height", "");
  renderWhere();
}

void PersonCard::refreshDescription() {
  if (!m_described) return;
  std::string text;
  // Sending comes before a cooldown, and a cooldown before the plain label, so the line tells why
  // the button cannot be used now.
  if (m_cooldowns.isPending(m_described)) {
    text = "Sending…";
  } else if (std::optional<double> left = m_cooldowns.remaining(m_described)) {
    text = "Ready in " + readyInText(*left);
  } else if (auto ready = m_readyDescriptions.find(m_described.id()); ready != m_readyDescriptions.end()) {
    text = ready->second;
  }
  if (text.empty()) {
    // Ordinary actions have no ready description: the where line stays as it is.
    ui::Element keep = m_described;
    // renderWhere() leaves the line alone while a button is described, so the mark is lifted for
    // the call. It is put back so that a cooldown starting later can still be announced for this
    // button.
    m_described = {};
    renderWhere();
    m_described = keep;
    return;
  }
  // Fixes the height at the first description, so a shorter line does not shrink the card under
  // the pointer. Later descriptions keep the first value.
  if (root().style("min-height").empty()) root().setStyle("min-height", ui::cssPx(root().rect().height));
  m_pin.setAttr("hidden", "");
  m_whereText.setText(text);
  // The label would otherwise go on speaking the place while the line shows something else.
  m_where.removeAttr("aria-label").removeAttr("hidden");
}

// ---------------------------------------------------------------- the live texts

void PersonCard::scheduleRefresh() {
  // There is one timer. Planning again replaces it, and each run plans the next, timed to the
  // first text that will change.
  timers().cancel(m_refreshTimer);
  double t = now();
  double delay = 60000;
  if (m_current) {
    // A start that is missing, not finite or in the future counts as now, which puts the next
    // change a full minute ahead.
    double since =
        std::isfinite(m_current->since) && m_current->since > 0 && m_current->since <= t ? m_current->since : t;
    // The next full minute of the sitting. After 150 seconds that is floor(2.5) + 1 = 3 minutes,
    // 30 seconds from now.
    double nextSittingMinute = since + (std::floor((t - since) / 60000) + 1) * 60000;
    double next = nextSittingMinute;
    // The local time turns with the clock's minute, not the sitting's, so the earlier of the two
    // is taken.
    if (m_current->zone && !m_current->zone->empty()) next = std::min(next, (std::floor(t / 60000) + 1) * 60000);
    double videoDelay = std::numeric_limits<double>::infinity();
    if (m_currentWatching) {
      const presence::Watching& state = m_currentWatching->state;
      // A paused or live video shows no moving clock, and the rate must be positive because it
      // divides below.
      if (state.playing && !state.live && state.rate > 0) {
        double position = state.position + std::max(0.0, (t - state.sampledAt) / 1000) * state.rate;
        // Time until the next whole second of the video: from 10.4 at rate 2, the missing 0.6
        // takes 300 ms. The extra 20 ms lands the timer just past the change, not just before it.
        videoDelay = ((std::floor(position) + 1 - position) / state.rate) * 1000 + 20;
      }
    }
    // The lower bound of 25 ms keeps a fast video from making the timer run without rest.
    delay = std::max(25.0, std::min(next - t + 20, videoDelay));
  }
  m_refreshTimer = after(delay, [this] {
    m_refreshTimer = 0;
    renderMeta();
    if (m_described)
      refreshDescription();
    else
      renderWhere();
    // Changes just the text of the row built by renderWatching(). A rebuild here would take the
    // focus from its button every second.
    if (m_currentWatching && m_watchingRest) {
      const presence::Watching& state = m_currentWatching->state;
      if (!state.live) {
        std::string clock = clockText(watchingPosition(state, now()));
        m_watchingRest.setText(state.channel ? *state.channel + " · " + clock : "Watching · " + clock);
      }
    }
    scheduleRefresh();
  });
}

void PersonCard::updateWatching(const std::string& personId, std::optional<CardWatching> watching) {
  // News about someone else, or for a closed card, is dropped.
  if (!visible() || !m_current || m_current->id != personId) return;
  m_currentWatching = std::move(watching);
  renderWatching();
  // The timer may have been planned for a minute ahead, while a video that has just started needs
  // one every second.
  scheduleRefresh();
}

// ---------------------------------------------------------------- placement

void PersonCard::place(const CardRequest& request) {
  Rect card = root().rect();
  Size window = m_platform.page.windowSize();
  double ratio = m_platform.page.devicePixelRatio();
  double gap = request.anchor.radius + kSeatGap;
  // With x 500, radius 20 and a card 300 wide, the gap is 34: the card starts at 534 on the right
  // or at 166 on the left.
  double left = request.anchor.cardOnLeft ? request.anchor.x - gap - card.width : request.anchor.x + gap;
  double top = request.anchor.y - card.height / 2;
  left = roundToDevicePixels(clampTo(left, kEdgeMargin, window.width - card.width - kEdgeMargin), ratio);
  double low = kEdgeMargin, high = window.height - card.height - kEdgeMargin;
  top = clampTo(top, low, high);
  if (request.avoid) {
    const Rect& bubble = *request.avoid;
    bool overlaps = left < bubble.right() && left + card.width > bubble.left && top < bubble.bottom() &&
                    top + card.height > bubble.top;
    if (overlaps) {
      // Both positions are kept inside the window, which can push them back over the bubble. The
      // overlap is therefore measured after that, and the smaller one wins.
      double above = clampTo(bubble.top - kBubbleGap - card.height, low, high);
      double below = clampTo(bubble.bottom() + kBubbleGap, low, high);
      double overlapAbove = verticalOverlap(above, card.height, bubble);
      double overlapBelow = verticalOverlap(below, card.height, bubble);
      // With equal overlap the card moves the shorter way. A card 200 high at top 230 and a bubble
      // from 300 to 340 leave 88 above and 352 below; the distances are 142 and 122, so it goes
      // below. A tie goes above.
      if (overlapAbove < overlapBelow)
        top = above;
      else if (overlapBelow < overlapAbove)
        top = below;
      else
        top = std::abs(above - top) <= std::abs(below - top) ? above : below;
    }
  }
  top = roundToDevicePixels(top, ratio);
  root().setStyle("left", ui::cssPx(left)).setStyle("top", ui::cssPx(top));
  timers().cancel(m_enterFrame);
  // The class is added a frame later, so that styles depending on it have a starting state to move
  // from. The card may have closed meanwhile, hence the check.
  m_enterFrame = nextFrame([this](double) {
    m_enterFrame = 0;
    if (visible()) root().addClass("card--in");
  });
}

// ---------------------------------------------------------------- the menu and keys

void PersonCard::toggleMenu() {
  if (!m_menu) return;
  if (!m_menu.attr("hidden")) {
    closeMenu();
    return;
  }
  // Pinned, so that the card does not close when the pointer strays off it while the menu is in
  // use. Closing the menu does not unpin it.
  setPinned(true);
  m_menu.removeAttr("hidden");
  m_more.setAttr("aria-expanded", "true");
  // Clears an earlier upward placement, so the menu is measured where it would open by default. It
  // is turned upward if it would come within 12 pixels of the window's bottom edge.
  m_menu.setStyle("top", "").setStyle("bottom", "");
  Rect menu = m_menu.rect();
  if (menu.bottom() > m_platform.page.windowSize().height - 12)
    m_menu.setStyle("top", "auto").setStyle("bottom", "calc(100% - 38px)");
  std::vector<ui::Element> items = m_menu.queryAll(".card__menu-item");
  if (!items.empty()) items.front().focus();
}

void PersonCard::closeMenu() {
  if (m_menu) m_menu.setAttr("hidden", "");
  if (m_more) m_more.setAttr("aria-expanded", "false");
}

void PersonCard::onKeyDown(DomEvent& event) {
  if (m_menu && !m_menu.attr("hidden") &&
      (event.key == "ArrowDown" || event.key == "ArrowUp" || event.key == "Home" || event.key == "End")) {
    std::vector<ui::Element> items = m_menu.queryAll(".card__menu-item");
    if (items.empty()) return;
    int count = static_cast<int>(items.size());
    // Stays -1 when no item has the focus; Down then goes to the first item and Up to the last.
    // Both wrap: of three items, Down from index 2 gives 0 and Up from 0 gives 2. Home needs no
    // line of its own, as next is already 0.
    int at = -1;
    for (int i = 0; i < count; ++i)
      if (items[i].hasFocus()) at = i;
    int next = 0;
    if (event.key == "ArrowDown") next = at < 0 ? 0 : (at + 1) % count;
    if (event.key == "ArrowUp") next = at < 0 ? count - 1 : (at - 1 + count) % count;
    if (event.key == "End") next = count - 1;
    event.preventDefault();
    items[next].focus();
    return;
  }
  if (event.key != "Escape") return;
  event.preventDefault();
  event.stopPropagation();
  // An escape action takes the place of closing. It is copied first because it may call close(),
  // which clears the member while the function is still running.
  if (m_escapeAction) {
    std::function<void()> escape = m_escapeAction;
    escape();
    return;
  }
  // Taken before close(), which clears it, and run afterwards, so the focus moves only once the
  // card is gone.
  std::function<void()> restore = m_restoreFocus;
  close();
  if (restore) restore();
}

// ---------------------------------------------------------------- live updates from the room

void PersonCard::setGestureCooldown(const std::string& personId, std::string_view kind,
                                    std::optional<presence::CooldownWindow> cooldown) {
  // An answer can arrive after the card has moved on to someone else; it must not mark the new
  // person's button.
  if (!m_current || m_current->id != personId) return;
  auto found = m_gestureButtons.find(std::string(kind));
  if (found != m_gestureButtons.end()) m_cooldowns.apply(found->second, cooldown, "card__gesture--spent");
}

void PersonCard::setGesturePending(const std::string& personId, std::string_view kind, bool pending) {
  if (!m_current || m_current->id != personId) return;
  auto found = m_gestureButtons.find(std::string(kind));
  if (found != m_gestureButtons.end()) m_cooldowns.setPending(found->second, pending, kGesturePendingClass);
}

// Actions are found by key alone, with no person to compare, so the update goes to whichever card
// is open. A key without a button is passed over.
void PersonCard::setActionCooldown(std::string_view key, std::optional<presence::CooldownWindow> cooldown) {
  auto found = m_actionButtons.find(std::string(key));
  if (found == m_actionButtons.end()) return;
  // Lead actions sit in the gesture row and take the gesture look when spent.
  bool lead = found->second.hasClass("card__gesture--lead");
  m_cooldowns.apply(found->second, cooldown, lead ? "card__gesture--spent" : "card__action--spent");
}

void PersonCard::setActionPending(std::string_view key, bool pending) {
  auto found = m_actionButtons.find(std::string(key));
  if (found == m_actionButtons.end()) return;
  bool lead = found->second.hasClass("card__gesture--lead");
  m_cooldowns.setPending(found->second, pending, lead ? kGesturePendingClass : kActionPendingClass);
}

void PersonCard::focusAction(std::string_view key) {
  auto found = m_actionButtons.find(std::string(key));
  if (found != m_actionButtons.end()) found->second.focus();
}

}  // namespace lanternby::social
