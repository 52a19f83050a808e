/*
 * Draws a person's public profile, either as a view with a back button or inside a modal pane over
 * a room. The view builds its header once and then swaps only the body: a placeholder, the
 * profile, or a notice with a retry button. Each load takes a new number, and answers carrying an
 * older one are dropped. The pane owns a view in close mode and sends every way of closing through
 * one close(), which tears down the view before it tells the owner.
 */
#include "public_profile_view.h"

#include <algorithm>

#include "interface/core/host/host.h"
#include "interface/core/vocabulary/asset_url.h"
#include "common/text.h"
#include "interface/people/link_handles.h"
#include "interface/people/local_dates.h"
#include "interface/people/people_glyphs.h"
#include "interface/people/provider_glyph.h"
#include "interface/people/small_face.h"

namespace lanternby {

namespace {

// Only 1 is singular: "1 day", but "0 days".
std::string days(long long count) { return std::to_string(count) + (count == 1 ? " day" : " days"); }

}  // namespace

void openProfileLink(Platform& platform, std::string_view address) { openOutsideAddress(platform, address); }

ProfileView::ProfileView(Platform& platform, std::string accountId, Options options)
    : Region(platform),
      m_platform(platform),
      m_accountId(std::move(accountId)),
      m_options(std::move(options)),
      m_content(platform) {
  // The handler is looked up at the click, so without one the button does nothing. onBack may
  // destroy this view, as the pane's close() does, so nothing may follow the call.
  auto back = [this] {
    if (m_options.onBack) m_options.onBack();
  };
  if (m_options.closeMode) {
    m_headerButton =
        el("button",
           {{"type", "button"}, {"class", "public-profile__close"}, {"aria-label", "Close profile"}, {"onclick", back}},
           {icon(people_glyphs::kCross, "0 0 24 24", "public-profile__close-glyph")});
  } else {
    m_headerButton = el(
        "button",
        {{"type", "button"}, {"class", "public-profile__back"}, {"aria-label", m_options.backLabel}, {"onclick", back}},
        {icon(people_glyphs::kChevronLeft, "0 0 24 24", "public-profile__back-glyph"),
         el("span", {}, {m_options.backLabel})});
  }
  ui::Element header =
      el("header",
         {{"class", ui::classes({"public-profile__header", {"public-profile__header--close", m_options.closeMode}})}},
         {m_headerButton});
  // Polite live region: screen readers announce the swapped content without interrupting what they
  // are saying.
  m_body = el("div", {{"class", "public-profile__body"}, {"aria-live", "polite"}});
  setRoot(el("article", {{"class", "public-profile"}}, {header, m_body}));
  // Comes last because loading mounts its content into m_body, which must exist by then.
  load(true);
}

// Leaves the present content up while waiting, without the placeholder. A failed refresh still
// replaces it with the unavailable notice.
void ProfileView::refresh() { load(false); }

void ProfileView::load(bool placeholder) {
  // If load 1 is slow and a refresh starts load 2, answer 1 finds m_load at 2 and is ignored,
  // whichever arrives first.
  std::uint64_t number = ++m_load;
  if (placeholder) {
    m_content.replace([this] {
      return m_content.el("div", {{"class", "public-profile__loading"}},
                          {m_content.el("span", {{"class", "public-profile__loading-face"}}),
                           m_content.el("span", {{"class", "public-profile__loading-line"}}),
                           m_content.el("span", {{"class", "public-profile__loading-calendar"}})});
    });
    // Mounts only while the content has no parent, so later loads do not mount it a second time.
    // The two show functions repeat this check because a load without a placeholder may reach them
    // first.
    if (!m_content.root().parent()) m_content.mount(m_body);
  }
  // A view without an API ends in the same notice as a failed request.
  if (!m_options.api) return showUnavailable();
  m_options.api->get(m_accountId, [this, number, alive = m_liveness.token()](Result<PublicProfile> profile) {
    if (!alive.isAlive() || number != m_load) return;  // only the newest load fills the body
    if (profile.ok()) {
      showProfile(profile.value());
    } else {
      // The error itself is not shown: a refused record, a missing profile and a lost connection
      // all read the same to the user.
      showUnavailable();
    }
  });
}

void ProfileView::showUnavailable() {
  m_content.replace([this] {
    ui::Region& v = m_content;
    return v.el(
        "div", {{"class", "public-profile__unavailable"}},
        {v.el("p", {{"class", "public-profile__unavailable-title"}}, {"This profile could not be opened."}),
         v.el("p", {{"class", "public-profile__unavailable-copy"}}, {"It may no longer be available to you."}),
         v.el("button", {{"type", "button"}, {"class", "public-profile__retry"}, {"onclick", [this] { load(true); }}},
              {"Try again"})});
  });
  if (!m_content.root().parent()) m_content.mount(m_body);
}

void ProfileView::showProfile(const PublicProfile& profile) {
  // The profile is captured by reference and belongs to the caller, so anything that outlives this
  // call, such as a click handler, must copy what it needs.
  m_content.replace([this, &profile] { return buildContent(m_content, profile); });
  if (!m_content.root().parent()) m_content.mount(m_body);
}

// Elements are made through `v`, the region of the body, and not through the view's own region,
// which holds the header.
ui::Element ProfileView::buildContent(ui::Region& v, const PublicProfile& profile) {
  Intl& intl = m_platform.intl;
  ui::Element avatar;
  // An empty address counts as no picture and falls back to the initials.
  if (profile.avatarUrl && !profile.avatarUrl->empty()) {
    avatar = v.el("img", {{"class", "public-profile__avatar"}, {"src", *profile.avatarUrl}, {"alt", ""}});
  } else {
    avatar =
        v.el("span", {{"class", "public-profile__avatar public-profile__avatar--initials"}, {"aria-hidden", "true"}},
             {twoInitials(intl, profile.name)});
  }
  ui::Element nameRow = v.el("div", {{"class", "public-profile__name-row"}},
                             {v.el("h2", {{"class", "public-profile__name"}}, {profile.name})});
  if (profile.country) {
    // The flag address takes the lower-case code and the region name the upper-case one: "FR" or
    // "fr" gives "fr" for the flag and "FR" for the name. If the locale has no name, the label
    // reads "From FR".
    std::string code = text::asciiLower(*profile.country);
    std::string upper = code;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    std::string country = intl.regionName(upper).value_or(upper);
    nameRow.append(v.el("img", {{"class", "public-profile__flag"},
                                {"src", flagUrl(code)},
                                {"alt", ""},
                                {"role", "img"},
                                {"aria-label", "From " + country}}));
  }
  ui::Element identity = v.el("div", {{"class", "public-profile__identity"}}, {nameRow});
  if (profile.city && !profile.city->empty()) {
    identity.append(v.el("p", {{"class", "public-profile__location"}},
                         {v.icon(people_glyphs::kPin, "0 0 24 24", "public-profile__pin"), *profile.city}));
  }
  // The date is parsed again because the profile keeps it as text; if that fails, the line is
  // simply left out.
  if (auto joined = intl.parseDate(profile.joinedAt)) {
    identity.append(v.el("p", {{"class", "public-profile__since"}},
                         {"Here since " + intl.formatDate(*joined, DateStyle::MonthYearLong)}));
  }
  ui::Element content = v.el("div", {{"class", "public-profile__content"}},
                             {v.el("div", {{"class", "public-profile__top"}}, {avatar, identity})});
  if (!profile.links.empty()) {
    ui::Element links = v.el("div", {{"class", "public-profile__links"}});
    for (const ProfileLink& link : profile.links) {
      std::string name = providerName(link.provider);
      // The click handler holds its own copy of the url, since the profile may be gone by the time
      // of the click.
      links.append(
          v.el("button",
               {{"type", "button"},
                {"class", "public-profile__link"},
                {"aria-label", "Open " + link.label + " on " + name},
                {"onclick", [this, url = link.url] { openProfileLink(m_platform, url); }}},
               {v.el("span", {{"class", "public-profile__link-mark public-profile__link-mark--" + link.provider}},
                     {providerGlyph(v, link.provider, "public-profile__platform-glyph")}),
                v.el("span", {{"class", "public-profile__link-copy"}},
                     {v.el("b", {}, {name}), v.el("span", {}, {link.label})}),
                v.el("span", {{"class", "public-profile__link-arrow"}, {"aria-hidden", "true"}}, {"↗"})}));
    }
    content.append(v.el("section", {{"class", "public-profile__section"}, {"aria-label", "Links"}}, {links}));
  }
  // The button exists only when there is a handler, so its click can call onMessage without
  // checking it.
  if (m_options.onMessage) {
    content.append(
        v.el("button",
             {{"type", "button"}, {"class", "public-profile__message"}, {"onclick", [this] { m_options.onMessage(); }}},
             {v.icon(people_glyphs::kSpeech), v.el("span", {}, {"Message"})}));
  }
  content.append(v.el("section", {{"class", "public-profile__section public-profile__section--history"}},
                      {v.el("h3", {}, {"A little history"}), buildHistory(v, profile.history)}));
  return content;
}

ui::Element ProfileView::buildHistory(ui::Region& v, const ProfileHistory& history) {
  if (!history.visible) {
    return v.el(
        "div", {{"class", "public-profile__history-hidden"}},
        {v.el("span", {{"class", "public-profile__history-orbit"}, {"aria-hidden", "true"}}),
         v.el("p", {}, {"Their history is private"}), v.el("p", {}, {"The rest of their profile is still here."})});
  }
  Intl& intl = m_platform.intl;
  // Both dates follow the device's time zone, so "Today" below means the user's own day.
  std::string today = localDate(intl, m_platform.clock);
  std::string yesterday = localDate(intl, m_platform.clock, 1);
  std::vector<std::string> recent;
  // Walks from the newest day back and stops at four. Days after today are passed over, which can
  // happen when a date was recorded in a zone ahead of this device. With today 2026-12-18 and days
  // 01, 17, 18 and 19, the list becomes 18, 17, 01. Comparing text works because the dates are in
  // ISO form.
  for (auto day = history.days.rbegin(); day != history.days.rend() && recent.size() < 4; ++day)
    if (*day <= today) recent.push_back(*day);
  // A total of 10 with 3 days listed leaves 7. The floor of 0 covers a total smaller than the
  // number of days listed.
  long long earlier = std::max<long long>(0, history.totalDays - static_cast<long long>(recent.size()));

  // The spoken form of the same figures, such as "10 days here, 2 days together"; keep it in step
  // with the visible stats.
  std::string label = days(history.totalDays) + " here";
  ui::Element stats = v.el("div", {{"class", "public-profile__history-stats"}},
                           {v.el("span", {{"class", "public-profile__history-stat public-profile__history-stat--here"}},
                                 {v.el("b", {}, {days(history.totalDays)}), " here"})});
  // Tests for presence and not for a value above zero, so a known count of 0 appears as "0 days
  // together".
  if (history.sharedDays) {
    label += ", " + days(*history.sharedDays) + " together";
    stats.append(v.el("span", {{"class", "public-profile__history-stat public-profile__history-stat--together"}},
                      {v.el("b", {}, {days(*history.sharedDays)}), " together"}));
  }
  ui::Element card =
      v.el("div", {{"class", "public-profile__history-card"}, {"role", "group"}, {"aria-label", label}}, {stats});
  // A person can have a total but no listed day, hence the two wordings. Returning here also
  // leaves out the "earlier" count.
  if (recent.empty()) {
    card.append(v.el("p", {{"class", "public-profile__history-note"}},
                     {history.totalDays == 0 ? "No days here yet." : "No recent days."}));
    return card;
  }
  ui::Element list = v.el("ol", {{"class", "public-profile__recent-days"}, {"aria-label", "Recent days here"}});
  for (const std::string& day : recent) {
    auto noon = localNoon(intl, day);
    // The relative words win over the date. If no noon can be worked out for the day, its ISO text
    // is shown and the longer title and label are left off.
    std::string shown = day == today       ? "Today"
                        : day == yesterday ? "Yesterday"
                        : noon             ? intl.formatDate(*noon, DateStyle::MonthDayShort)
                                           : day;
    ui::Element time = v.el("time", {{"datetime", day}}, {shown});
    if (noon) {
      time.setAttr("title", intl.formatDate(*noon, DateStyle::WeekdayMonthDayShort));
      time.setAttr("aria-label", intl.formatDate(*noon, DateStyle::WeekdayFullDate));
    }
    list.append(v.el("li", {}, {time}));
  }
  ui::Element presence = v.el("div", {{"class", "public-profile__recent-presence"}},
                              {v.el("span", {{"class", "public-profile__recent-label"}}, {"Recently"}), list});
  if (earlier > 0)
    presence.append(
        v.el("span", {{"class", "public-profile__earlier-days"}}, {"+" + std::to_string(earlier) + " earlier"}));
  card.append(presence);
  return card;
}

// --- the pane ---

ProfilePane::ProfilePane(Platform& platform, NodeId roomRoot, std::string accountId, Options options)
    : Region(platform), m_platform(platform), m_options(std::move(options)) {
  ProfileView::Options viewOptions;
  viewOptions.api = m_options.api;
  viewOptions.closeMode = true;
  viewOptions.onBack = [this] { close(); };
  if (m_options.onMessage) {
    viewOptions.onMessage = [this] {
      // Copied to a local first: close() destroys the view and may lead the owner to destroy this
      // pane, so m_options cannot be read afterwards.
      auto message = m_options.onMessage;
      close();
      message();
    };
  }
  m_view = std::make_unique<ProfileView>(platform, std::move(accountId), std::move(viewOptions));
  ui::Element pane =
      el("section",
         {{"class", "room-profile__pane"}, {"role", "dialog"}, {"aria-modal", "true"}, {"aria-label", "Profile"}});
  ui::Element backdrop = el("div", {{"class", "room-profile__backdrop"}}, {pane});
  // Presses inside the pane bubble up to the backdrop too, so the target is checked and only a
  // press outside the pane closes it.
  listen(backdrop, "pointerdown", [this, pane](DomEvent& event) {
    if (!m_platform.dom.contains(pane.id(), event.target)) close();
  });
  // Escape is caught before anything else in the room and goes no further.
  listen(kWindowTarget, "keydown",
         [this](DomEvent& event) {
           // Other keys pass through untouched, so typing and tabbing still work.
           if (event.key != "Escape") return;
           event.preventDefault();
           event.stopImmediatePropagation();
           close();
         },
         {.capture = true});
  setRoot(backdrop);
  mount(adopt(roomRoot));
  // The view goes in after the pane is in the room, and the focus below waits one more frame.
  m_view->mount(pane);
  nextFrame([this](double) {
    // The pane may have been closed before the frame arrives, and m_view is null by then.
    if (m_open) m_view->headerButton().focus();
  });
}

// Destroying an open pane runs neither onClose nor restoreFocus; only close() does.
ProfilePane::~ProfilePane() {
  m_open = false;
  m_view.reset();
}

void ProfilePane::close() {
  // Makes a second close harmless, for example Escape after a press on the backdrop. The flag
  // drops before any teardown, so a nested call returns here as well.
  if (!m_open) return;
  m_open = false;
  // The view sits inside the pane's elements, so it goes before reset() clears them.
  m_view.reset();
  reset();
  // The owner may destroy the pane from these; nothing of it is touched afterwards.
  auto onClose = m_options.onClose;
  // Both handlers are copied before either runs, because onClose may destroy m_options with the
  // pane. Focus is restored last, once the owner has dealt with the closing.
  auto restoreFocus = m_options.restoreFocus;
  if (onClose) onClose();
  if (restoreFocus) restoreFocus();
}

}  // namespace lanternby
