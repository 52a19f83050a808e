// The two renderings of Lately: the panel under the top bar and the room feed of the
// conversation window, and the ages their rows show.
#include <algorithm>

#include "gestures.h"
#include "interface/core/ui/css_number.h"
#include "interface/people/small_face.h"
#include "lately_actions.h"
#include "lately_store.h"
#include "social_text.h"

namespace lanternby::social {

// The pointers lead into m_entries and hold only until that vector changes, so callers drop
// expired entries first and build their rows at once. Without a filter every entry is shown.
std::vector<const LatelyEntry*> LatelyStore::visibleEntries() const {
  std::vector<const LatelyEntry*> shown;
  for (const LatelyEntry& entry : m_entries)
    if (!m_entryFilter || m_entryFilter(entry)) shown.push_back(&entry);
  return shown;
}

// Makes one row for either rendering. The elements and listeners belong to the region passed in,
// and context is handed on to the profile action so that it knows which rendering was clicked.
ui::Element LatelyStore::buildRow(ui::Region& region, const LatelyEntry& entry, const std::string& context,
                                  const std::optional<std::string>& focusId, bool continuation) {
  double t = now();
  // Keeps the raw time in data-at beside the readable age, so that refreshAges() can work the age
  // out again without the entry.
  auto when = [&](double at) {
    return region.el("span", {{"class", "lately__when"}, {"data-at", ui::cssNumber(at)}}, {timeAgo(at, t)});
  };
  if (const auto* gesture = std::get_if<LatelyGesture>(&entry)) {
    // Null for a kind the table does not know. The row then has no glyph and shows the bare kind
    // after the name.
    const GestureRow* row = gestureRow(gesture->kind);
    ui::Element face = gesture->personal
                           ? smallFace(region, m_platform.intl, "lately__face", gesture->from, gesture->avatarUrl)
                           : region.el("span", {{"class", "lately__face lately__face--none"}, {"aria-hidden", "true"}});
    ui::Element glyph = row ? region.icon(row->glyph, "0 0 24 24", "lately__glyph") : ui::Element();
    std::string phrase = row ? std::string(gesturePhrase(*row, gesture->personal)) : gesture->kind;
    return region.el("div", {{"class", ui::classes({"lately__row", {"lately__row--room", !gesture->personal}})}},
                     {face, glyph,
                      region.el("span", {{"class", "lately__text"}},
                                {region.el("span", {{"class", "lately__what"}}, {gesture->from + " " + phrase}),
                                 when(gesture->at)})});
  }
  const auto& message = std::get<LatelyMessage>(entry);
  ui::Element face, name;
  if (!message.mine && m_actions.onProfile) {
    // The click may come after the entry has expired or been removed, so the handler keeps its own
    // copy and not the reference.
    LatelyMessage copy = message;
    auto open = [this, copy, context](DomEvent& event) {
      event.stopPropagation();
      m_actions.onProfile(copy, context);
    };
    face = region.el("button",
                     {{"type", "button"},
                      {"class", "lately__profile-face"},
                      {"aria-label", "View " + message.from + "'s profile"},
                      {"onclick", open}},
                     {smallFace(region, m_platform.intl, "lately__face", message.from, message.avatarUrl)});
    name = region.el("button",
                     {{"type", "button"}, {"class", "lately__message-name lately__profile-name"}, {"onclick", open}},
                     {message.from});
  } else {
    face = smallFace(region, m_platform.intl, "lately__face", message.from, message.avatarUrl);
    name = region.el("span", {{"class", "lately__message-name"}}, {message.mine ? std::string("You") : message.from});
  }
  ui::Element row =
      region.el("div",
                {{"class", ui::classes({"lately__row",
                                        "lately__row--message",
                                        {"lately__row--focused", focusId == message.id},
                                        {"lately__row--continuation", continuation}})},
                 {"data-message-id", message.id}},
                {face, region.el("div", {{"class", "lately__message-body"}},
                                 {region.el("div", {{"class", "lately__message-head"}}, {name, when(message.at)}),
                                  region.el("div", {{"class", "lately__message-copy"}}, {message.text})})});
  if (!message.mine) {
    LatelyMessage copy = message;
    // Whether the button announces a sheet or a menu is settled when the row is built; a change of
    // screen shows in the label only after the next render.
    ui::Element more =
        region.el("button",
                  {{"type", "button"},
                   {"class", "lately__message-more"},
                   {"aria-label", "Actions for " + message.from + "'s message"},
                   {"aria-expanded", "false"},
                   {"aria-haspopup", m_platform.page.matchesMedia(kLatelySmallScreen) ? "dialog" : "menu"}},
                  {"···"});
    // Attached after the button is made, because the handler passes that same button to
    // openActions().
    region.listen(more, "click", [this, copy, more](DomEvent& event) {
      event.stopPropagation();
      openActions(copy, more);
    });
    row.append(more);
  }
  return row;
}

ui::Element LatelyStore::render(std::optional<std::string> focusId) {
  // Expired entries must go before the pointers are collected. An open actions menu is closed too,
  // since the button it belongs to is about to be replaced.
  forgetExpired();
  dismissActions();
  std::vector<const LatelyEntry*> shown = visibleEntries();
  return m_panel.replace([&] {
    ui::Element rows = m_panel.el("div", {{"class", "lately__rows"}});
    if (shown.empty()) rows.append(m_panel.el("p", {{"class", "lately__empty"}}, {"Nothing yet."}));
    for (const LatelyEntry* entry : shown) rows.append(buildRow(m_panel, *entry, "room", focusId, false));
    return m_panel.el("section", {{"class", "lately glass"}, {"role", "region"}, {"aria-label", "Lately"}},
                      {m_panel.el("h2", {{"class", "lately__title"}}, {"Lately"}), rows});
  });
}

ui::Element LatelyStore::renderConversationFeed(std::optional<std::string> focusId) {
  forgetExpired();
  dismissActions();
  std::vector<const LatelyEntry*> shown = visibleEntries();
  // Grouping looks back at the message before, so the rows have to be built in the order in which
  // they were said.
  std::reverse(shown.begin(), shown.end());  // oldest first
  return m_feed.replace([&] {
    if (shown.empty())
      return m_feed.el(
          "div", {{"class", "conversation-feed conversation-feed--empty"}},
          {m_feed.el("strong", {}, {"The room is quiet."}), m_feed.el("p", {}, {"Anything said here will show up."})});
    ui::Element feed = m_feed.el("div", {{"class", "conversation-feed"}});
    const LatelyMessage* previous = nullptr;
    for (const LatelyEntry* entry : shown) {
      const auto* message = std::get_if<LatelyMessage>(entry);
      if (!message) {
        previous = nullptr;  // a gesture breaks a group
        feed.append(buildRow(m_feed, *entry, "conversation", focusId, false));
        continue;
      }
      // False when there is no marker. If the marked message is filtered out, no row matches and
      // no divider is drawn.
      bool marker = m_markerId == message->id;
      if (marker) feed.append(m_feed.el("div", {{"class", "conversation-feed__since"}}, {"new"}));
      // A message joins the one before it when the sender is the same and at most five minutes lie
      // between: 12 and 8 minutes ago group, 8 and 2 do not. The gap is measured from the previous
      // message, not the first of the group, so a steady talker can fill one long group.
      bool continuation = !marker && previous && previous->fromId == message->fromId &&
                          previous->mine == message->mine && message->at - previous->at <= kLatelyGroupMs;
      feed.append(buildRow(m_feed, *entry, "conversation", focusId, continuation));
      previous = message;
    }
    return feed;
  });
}

// Rewrites only the age texts, through one search of the whole page, so the panel and the feed are
// both covered when mounted. The rows stay in place, and with them the focus and an open menu.
void LatelyStore::refreshAges() {
  double t = now();
  for (NodeId id : m_platform.dom.querySelectorAll(kDocumentTarget, ".lately__when[data-at]")) {
    std::optional<std::string> at = m_platform.dom.getAttribute(id, "data-at");
    if (!at) continue;
    char* end = nullptr;
    double value = std::strtod(at->c_str(), &end);
    // strtod leaves end at the start when it finds no number; such an element keeps its text.
    if (end == at->c_str()) continue;
    m_platform.dom.setTextContent(id, timeAgo(value, t));
  }
}

}  // namespace lanternby::social
