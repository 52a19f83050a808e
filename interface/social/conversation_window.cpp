/*
 * Builds and runs the conversation window: a rail of destinations, one feed and one composer that
 * the room and the private threads share, and a chooser laid over them. m_context says whose
 * content is showing; openRoom and openDirect switch it, swap the draft in the input and redraw,
 * and the render methods rebuild their part from m_contacts, m_caches or the room feed callback.
 * Drafts, loaded messages and sending state live in m_caches per contact, so they survive a
 * switch. Results of asynchronous calls look their cache up again by id before touching anything,
 * because the window or the contact may be gone by then.
 */
#include "conversation_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "interface/core/ui/css_number.h"
#include "interface/core/vocabulary/local_time.h"
#include "common/text.h"
#include "interface/room/portrait.h"

namespace lanternby::social {
namespace {

using ui::Element;

// Each array holds SVG path data, one string per stroke. The calls that name a view box give 0 0
// 24 24, so the coordinates have to stay within 24 by 24.
constexpr std::string_view kHouseGlyph[] = {"M4 11.5 12 5l8 6.5", "M6.5 10v9h11v-9"};
constexpr std::string_view kLockGlyph[] = {"M7 11V8.5a5 5 0 0 1 10 0V11", "M5.5 11h13v9h-13z"};
constexpr std::string_view kPlusGlyph[] = {"M12 6v12", "M6 12h12"};
constexpr std::string_view kArrowUpGlyph[] = {"M12 19V6", "M6.5 11.5 12 6l5.5 5.5"};
constexpr std::string_view kChevronGlyph[] = {"M8 10l4 4 4-4"};
constexpr std::string_view kCloseGlyph[] = {"M7 7l10 10", "M17 7 7 17"};
constexpr std::string_view kHelloGlyph[] = {
    "M8 13V6.5a1.5 1.5 0 0 1 3 0V12", "M11 11V5a1.5 1.5 0 0 1 3 0v6",
    "M14 11V6.5a1.5 1.5 0 0 1 3 0V14a6 6 0 0 1-6 6h-.5A5.5 5.5 0 0 1 5 15.5V12a1.5 1.5 0 0 1 3 0"};
// Stands for the room among the chooser's rows. It cannot clash with a contact read by
// readContact, whose id has to be a UUID.
constexpr char kRoomChooserId[] = "@room";

// Takes the first word by code points, so a multi-byte letter is never cut: " Zoë Lind " gives
// "Zoë". A name of nothing but white space is returned unchanged instead of as an empty text.
std::string firstName(const std::string& name) {
  std::string_view trimmed = text::trim(name);
  std::string first;
  for (char32_t c : text::codePoints(trimmed)) {
    if (text::isWhiteSpace(c)) break;
    text::appendUtf8(first, c);
  }
  return first.empty() ? name : first;
}

// The instant as an ISO 8601 UTC text, computed by hand: the C library's calendar calls are not
// usable in every build of the interface.
std::string isoTime(double epochMs) {
  // NaN and infinities cannot be converted to an integer with a defined result, so they become the
  // epoch.
  if (!std::isfinite(epochMs)) epochMs = 0;
  long long ms = static_cast<long long>(std::floor(epochMs));
  // Rounds down for times before 1970, where plain division would round towards zero. For −1 ms
  // the day is −1 and the rest of the day 86,399,999 ms, which prints as 1969-12-31T23:59:59.999Z.
  long long days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
  long long inDay = ms - days * 86'400'000;
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  long long z = days + 719'468;
  // Splits the days into 400-year eras of 146,097 days, with years that begin on 1 March so that a
  // leap day falls at a year's end. For day 0, z is 719,468: era 4, day 135,080 of the era, year
  // 369 of it and day 306 of that year.
  long long era = (z >= 0 ? z : z - 146'096) / 146'097;
  long long doe = z - era * 146'097;
  long long yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  // Turns the March-based month back into a calendar one, and January and February belong to the
  // next year. In the day 0 example mp is 10, which gives month 1 and year 369 + 1600 + 1 = 1970.
  long long month = mp < 10 ? mp + 3 : mp - 9;
  long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", year, month, day,
                inDay / 3'600'000, inDay / 60'000 % 60, inDay / 1000 % 60, inDay % 1000);
  return buffer;
}

// Equal times are ordered by id, so messages of the same millisecond keep one fixed order however
// often the list is merged and sorted.
bool sortedBefore(const ConversationMessage& a, const ConversationMessage& b) {
  return a.at != b.at ? a.at < b.at : a.id < b.id;
}

// Joins two lists by message id, with the fresh copy replacing the known one, so the same page can
// arrive twice without doubling anything. The result is sorted oldest first, and loadEarlier
// relies on that when it takes the front message as its starting point.
std::vector<ConversationMessage> mergeMessages(std::vector<ConversationMessage> known,
                                               const std::vector<ConversationMessage>& fresh) {
  for (const ConversationMessage& message : fresh) {
    auto same = std::find_if(known.begin(), known.end(), [&](const auto& m) { return m.id == message.id; });
    if (same == known.end())
      known.push_back(message);
    else
      *same = message;
  }
  std::sort(known.begin(), known.end(), sortedBefore);
  return known;
}

}  // namespace

// The elements have to exist before anything renders into them, so build() and the mount into the
// body come ahead of setupFrame and setContacts. The initial states are reported once the content
// is in place. On a touch device the window does not open by itself.
ConversationWindow::ConversationWindow(Platform& platform, ConversationWindowOptions options)
    : Region(platform),
      m_platform(platform),
      m_options(std::move(options)),
      m_railItems(platform),
      m_feedContent(platform),
      m_chooserItems(platform),
      m_triggerFace(platform) {
  m_roomAvailable = m_options.roomAvailable;
  // A handed-over draft may be longer than the room allows, so it is cut by code points to the
  // same limit that typed() enforces.
  m_roomDraft = text::firstCodePoints(m_options.initialRoomDraft, kRoomMessageLimit);
  RememberedWindow remembered = readRememberedWindow(platform.storage);
  m_enabled = remembered.enabled;
  m_rememberedContext = remembered.context;
  build();
  mount(adopt(dom().body()));
  setupFrame(remembered);
  setContacts(m_options.contacts);
  openRoom();
  if (m_rememberedContext != kRoomContext && !contact(m_rememberedContext)) m_rememberedContext = kRoomContext;
  report(m_options.onEnabledChange, m_enabled);
  report(m_options.onAvailableChange, m_roomAvailable);
  if (!m_platform.page.matchesMedia("(pointer: coarse)")) openSettled();
}

// The open state is copied first because the teardown below may change it. The nested regions are
// emptied before the root that contains their elements, and the owner hears that the window closed
// only when everything is gone.
ConversationWindow::~ConversationWindow() {
  bool wasOpen = m_reportedOpen;
  if (m_composerFocused && inRoom()) report(m_options.onRoomComposerFocus, false);
  if (Element body = adopt(dom().body())) body.removeClass("conversation-lens-open");
  m_chooserItems.reset();
  m_feedContent.reset();
  m_railItems.reset();
  m_triggerFace.reset();
  reset();
  if (wasOpen) report(m_options.onOpenChange, false);
}

// --- structure ---

void ConversationWindow::build() {
  const std::string& room = m_options.roomName;
  m_roomUnreadDot = el("span", {{"class", "conversation-rail__unread"}, {"hidden", true}});
  Element roomPicture = m_options.roomImageUrl.empty()
                            ? icon(kHouseGlyph, "0 0 24 24", "conversation-rail__house")
                            : el("img", {{"src", m_options.roomImageUrl}, {"alt", ""}, {"draggable", "false"}});
  m_roomDestination =
      el("button",
         {{"type", "button"},
          {"class", "conversation-rail__destination conversation-rail__destination--room"},
          {"aria-label", "Open " + room + " room conversation"},
          {"data-label", room},
          {"onclick", [this] { openRoom(std::nullopt, true); }}},
         {el("span", {{"class", "conversation-rail__portrait"}, {"aria-hidden", "true"}}, {roomPicture}),
          m_roomUnreadDot});
  m_railContacts = el("div", {{"class", "conversation-rail__contacts"}});
  m_railItems.setRoot(m_railItems.el("div", {{"class", "conversation-rail__people"}}));
  m_railItems.mount(m_railContacts);
  // Without a way to list people there is nobody to start with, and m_startDestination stays an
  // empty element. Code that touches it later has to test it first.
  if (m_options.listPeople)
    m_startDestination = el("button",
                            {{"type", "button"},
                             {"class", "conversation-rail__destination conversation-rail__destination--start"},
                             {"aria-label", "Write to someone in the room"},
                             {"data-label", "Write to someone"},
                             {"onclick", [this] { m_chooserMode == "new" ? closeChooser() : openChooser("new"); }}},
                            {icon(kPlusGlyph)});
  m_railLabel = el("span", {{"class", "conversation-rail__label"}, {"aria-hidden", "true"}});
  m_rail = el("nav", {{"class", "conversation-rail"}, {"aria-label", "Conversations"}},
              {m_roomDestination, m_railContacts, m_startDestination, m_railLabel});
  auto showLabel = [this](DomEvent& event) {
    // One listener on the rail serves all destinations, including those renderRail adds later.
    // closest() climbs from the icon or portrait under the pointer to its button, and a hit
    // between buttons is ignored.
    Element destination = Element(dom(), event.target).closest(".conversation-rail__destination");
    if (!destination) return;
    Rect box = destination.rect();
    Rect rail = m_rail.rect();
    m_railLabel.setText(destination.attr("data-label").value_or(""));
    // Centres the label on the button, measured from the rail's own top: a button at 100 px, 44 px
    // high, in a rail at 40 px gives 100 − 40 + 22 = 82px.
    m_railLabel.setStyle("top",
                         std::to_string(static_cast<int>(std::lround(box.top - rail.top + box.height / 2))) + "px");
    m_railLabel.addClass("conversation-rail__label--visible");
  };
  auto hideLabel = [this](DomEvent&) { m_railLabel.removeClass("conversation-rail__label--visible"); };
  listen(m_rail, "pointerover", showLabel);
  // focusin and focusout bubble up to the rail, which focus and blur do not, so keyboard users get
  // the same labels.
  listen(m_rail, "focusin", showLabel);
  listen(m_rail, "pointerout", hideLabel);
  listen(m_rail, "focusout", hideLabel);
  // Scroll events do not bubble, so the rail needs the capture phase to notice its contact list
  // scrolling. The label would otherwise stay beside the wrong button.
  listen(m_rail, "scroll", hideLabel, {.capture = true});

  m_profileTrigger =
      el("button", {{"type", "button"}, {"class", "conversation-lens__profile-trigger"}, {"hidden", true}});
  m_triggerFace.setRoot(m_triggerFace.el("span"));
  m_triggerFace.mount(m_profileTrigger);
  m_titleText = el("span", {{"class", "conversation-lens__title-text"}});
  m_titleUnread = el("span", {{"class", "conversation-lens__title-unread"}, {"hidden", true}});
  m_titleButton = el("button",
                     {{"type", "button"},
                      {"class", "conversation-lens__title conversation-lens__title--button"},
                      {"aria-label", "Switch conversation"},
                      {"aria-haspopup", "listbox"},
                      {"aria-expanded", "false"},
                      {"onclick", [this] { m_chooserMode.empty() ? openChooser("go") : closeChooser(); }}},
                     {m_titleText, icon(kChevronGlyph, "0 0 24 24", "conversation-lens__chevron"), m_titleUnread});
  m_title = el("h2", {{"class", "conversation-lens__title"}}, {m_titleButton});
  m_privateLabel = el("span", {}, {"Private"});
  m_privateMark =
      el("span", {{"class", "conversation-lens__private-mark"}, {"hidden", true}}, {icon(kLockGlyph), m_privateLabel});
  Element minimize = el("button",
                        {{"type", "button"},
                         {"class", "conversation-lens__minimize"},
                         {"aria-label", "Turn conversations off"},
                         {"onclick", [this] { disable(); }}},
                        {icon(kCloseGlyph)});
  Element header =
      el("header", {{"class", "conversation-lens__header"}},
         {el("div", {{"class", "conversation-lens__identity"}}, {m_profileTrigger, m_title}), m_privateMark, minimize});

  m_feed = el("div", {{"class", "conversation-lens__feed"},
                      {"role", "log"},
                      {"aria-live", "polite"},
                      {"aria-relevant", "additions text"},
                      {"onscroll", [this] { feedScrolled(); }}});
  m_feedContent.setRoot(m_feedContent.el("div"));
  m_feedContent.mount(m_feed);
  m_newActivity = el("button",
                     {{"type", "button"},
                      {"class", "conversation-lens__new-activity"},
                      {"hidden", true},
                      {"onclick",
                       [this] {
                         // The huge offset simply means the end, because the browser limits it to
                         // the last scroll position. m_stickToBottom is set at once, without
                         // waiting for the smooth scroll to arrive, so a message that comes in
                         // meanwhile is followed too.
                         dom().scrollTo(m_feed.id(), 1e9, std::nullopt, true);
                         m_stickToBottom = true;
                         m_newActivity.setAttr("hidden", "");
                         if (roomBeingRead() && m_roomUnread) markRoomSeen(true);
                       }}},
                     {"New activity ", el("span", {{"aria-hidden", "true"}}, {"↓"})});
  Element feedWell = el("div", {{"class", "conversation-lens__feed-well"}}, {m_feed, m_newActivity});
  // When the feed changes size, for instance because the composer grows, a reader at the end is
  // kept at the end. The observer is removed through the Registration that the region owns.
  own(Registration([this, id = dom().observeSize(m_feed.id(), [this](DomEvent&) {
    if (m_stickToBottom) scrollFeedToEnd();
  })] { dom().removeListener(id); }));

  m_input = el("textarea", {{"class", "conversation-composer__input"},
                            {"rows", "1"},
                            {"spellcheck", "true"},
                            {"autocomplete", "off"},
                            {"oninput", [this] { typed(); }},
                            {"onfocus",
                             [this] {
                               // The flag follows the input in every context, but the room hears
                               // of it only while the room is showing, so writing privately is not
                               // reported as writing to the room.
                               m_composerFocused = true;
                               if (inRoom()) report(m_options.onRoomComposerFocus, true);
                             }},
                            {"onblur", [this] {
                               m_composerFocused = false;
                               if (inRoom()) report(m_options.onRoomComposerFocus, false);
                             }}});
  listen(m_input, "keydown", [this](DomEvent& event) {
    // Shift+Enter keeps its usual line break, and an Enter that confirms text in an input method
    // must not send. On touch devices Enter stays a line break and the button sends.
    if (event.key != "Enter" || event.shiftKey || event.isComposing) return;
    if (m_platform.page.matchesMedia("(pointer: coarse)")) return;
    event.preventDefault();
    send();
  });
  m_send = el("button", {{"type", "submit"}, {"class", "conversation-composer__send"}}, {icon(kArrowUpGlyph)});
  m_status = el("span", {{"class", "conversation-composer__status"}, {"role", "status"}, {"aria-live", "polite"}});
  m_count = el("span", {{"class", "conversation-composer__count"}});
  m_meta = el("div", {{"class", "conversation-composer__meta"}}, {m_status, m_count});
  m_form = el("form",
              {{"class", "conversation-composer"},
               {"onsubmit",
                [this](DomEvent& event) {
                  // Stops the browser from submitting the form itself, which would load a page in
                  // place of the interface.
                  event.preventDefault();
                  send();
                }}},
              {el("div", {{"class", "conversation-composer__field"}}, {m_input, m_send}), m_meta});

  m_search = el("input", {{"class", "conversation-chooser__search"},
                          {"type", "search"},
                          {"placeholder", "Find someone"},
                          {"aria-label", "Find someone in the room"},
                          {"autocomplete", "off"},
                          {"oninput", [this] { renderChooser(); }},
                          {"onkeydown", [this](DomEvent& event) { chooserKey(event); }}});
  m_chooserList = el("div", {{"class", "conversation-chooser__list"}, {"role", "list"}});
  m_chooserItems.setRoot(m_chooserItems.el("div"));
  m_chooserItems.mount(m_chooserList);
  m_chooser = el("div", {{"class", "conversation-chooser"}, {"hidden", true}}, {m_search, m_chooserList});

  m_page = el("section", {{"class", "conversation-lens__page"}, {"aria-label", room + " conversations"}},
              {header, feedWell, m_form, m_chooser});
  Element profilePage =
      el("section", {{"class", "conversation-profile-page"}, {"aria-label", "Profile"}, {"hidden", true}});
  m_surface = el("div", {{"class", "conversation-lens__surface"}}, {m_rail, m_page, profilePage});
  m_glass = el("div", {{"class", "conversation-lens__glass"}, {"aria-hidden", "true"}},
               {el("span", {{"class", "conversation-lens__sheen"}})});

  std::vector<Element> handles;
  for (const char* edge : {"nw", "ne", "sw", "se"}) {
    std::string cls = std::string("conversation-lens__resize conversation-lens__resize--") + edge;
    Element mark = el("span", {{"class", "conversation-lens__resize-mark"}});
    // Only the south-east handle is a button, so keyboard users meet one resize control instead of
    // four. The others are hidden from assistive technology and carry just their edge name in
    // data-resize.
    if (std::string_view(edge) == "se") {
      m_resizeHandle = el("button",
                          {{"type", "button"},
                           {"class", cls},
                           {"data-resize", edge},
                           {"aria-label", "Resize conversation window"},
                           {"onkeydown", [this](DomEvent& event) { resizeKey(event); }}},
                          {mark});
      handles.push_back(m_resizeHandle);
    } else {
      handles.push_back(el("span", {{"class", cls}, {"data-resize", edge}, {"aria-hidden", "true"}}, {mark}));
    }
  }

  // Starts hidden and inert, so nothing inside can take focus or be read out until the window is
  // presented.
  setRoot(el("aside",
             {{"class", "conversation-lens"},
              {"id", "conversation-lens"},
              {"aria-label", "Conversations"},
              {"data-state", "hidden"},
              {"data-view", "conversation"},
              {"data-context", "room"},
              {"aria-hidden", "true"},
              {"inert", true},
              {"onkeydown", [this](DomEvent& event) { keyDown(event); }},
              {"onpointerdown", [this](DomEvent& event) { pointerDown(event); }}},
             {m_glass, m_surface, handles}));
}

// Draws a person's disc, as a picture when there is an address and otherwise as initials. The
// colour comes from the id and not the name, so it does not depend on what the person is called.
// Pass the region that will hold the disc, because the elements are made through it.
ui::Element ConversationWindow::face(ui::Region& region, std::string_view className, const std::string& id,
                                     const std::string& name, const std::optional<std::string>& avatarUrl) {
  Element disc = region.el("span", {{"class", className}, {"aria-hidden", "true"}});
  if (avatarUrl && !avatarUrl->empty()) {
    disc.append(region.el("img", {{"src", *avatarUrl}, {"alt", ""}, {"draggable", "false"}}));
  } else {
    disc.addClass("conversation-face--initials");
    disc.setStyle("--initials-colour", room::initialsColour(id));
    disc.append(region.text(room::initialsOf(name)));
  }
  return disc;
}

// --- queries ---

const Contact* ConversationWindow::contact(const std::string& id) const {
  auto it = std::find_if(m_contacts.begin(), m_contacts.end(), [&](const Contact& c) { return c.id == id; });
  return it == m_contacts.end() ? nullptr : &*it;
}

// Null means the room is showing, but also that the open contact is no longer in the list. The
// render methods treat both as the room.
const Contact* ConversationWindow::current() const { return inRoom() ? nullptr : contact(m_context); }

bool ConversationWindow::hasUnread() const {
  return m_roomUnread || std::any_of(m_contacts.begin(), m_contacts.end(), [](const Contact& c) { return c.unread; });
}

// A contact who has not accepted yet gets the shorter room limit, so the same draft can be within
// bounds after acceptance and too long before it.
std::size_t ConversationWindow::limit() const {
  const Contact* shown = current();
  if (!shown) return kRoomMessageLimit;
  return isAccepted(*shown) ? kAcceptedMessageLimit : kRoomMessageLimit;
}

// --- contexts ---

void ConversationWindow::openRoom(std::optional<std::string> focusMessageId, bool focusComposer) {
  closeChooser();
  m_stickToBottom = true;
  // With unread messages and no message asked for, the feed opens at the first unseen one. This
  // has to be worked out before markRoomSeen further down clears m_roomUnread.
  if (!focusMessageId && m_roomUnread && m_options.firstUnseenRoomMessage)
    focusMessageId = m_options.firstUnseenRoomMessage();
  m_focusMessage = focusMessageId;
  m_context = m_rememberedContext = kRoomContext;
  showContext();
  m_input.setValue(m_roomDraft);
  renderRoomFeed(false);
  // Opening the room counts as reading it only if the window is really in view. Otherwise the
  // unread flag stays, and only the marks are redrawn for the new context.
  if (roomBeingRead() && m_roomUnread)
    markRoomSeen(true);
  else
    updateUnreadMarks();
  renderComposer();
  remember();
  if (focusComposer) nextFrame([this](double) { m_input.focus(); });
}

// An unknown id does nothing. For a known one the unread flag is cleared, the contact's own draft
// replaces the one in the input, and either the request or the thread is drawn.
void ConversationWindow::openDirect(const std::string& contactId, bool focusComposer) {
  const Contact* shown = contact(contactId);
  if (!shown) return;
  closeChooser();
  m_stickToBottom = true;
  bool wasRoom = inRoom();
  // The input keeps its focus while its purpose changes from room to private, so no blur event
  // will come to tell the room that writing there has ended.
  if (wasRoom && m_composerFocused) report(m_options.onRoomComposerFocus, false);
  m_context = m_rememberedContext = contactId;
  if (shown->unread) {
    for (Contact& c : m_contacts)
      if (c.id == contactId) c.unread = false;
    if (m_options.onDirectSeen) m_options.onDirectSeen(contactId);
    // Found again because onDirectSeen is outside code: if it leads to setContacts, the earlier
    // pointer no longer refers to a live contact.
    shown = contact(contactId);
  }
  showContext();
  renderRail();
  updateUnreadMarks();
  m_input.setValue(m_caches[contactId].draft);
  if (shown->request)
    renderRequest(*shown);
  else
    renderThread(*shown);
  renderComposer();
  remember();
  // No focus is given where nothing can be sent: a request hides the composer, and a waiting
  // contact has its send button disabled.
  if (focusComposer && !shown->request && !shown->waiting) nextFrame([this](double) { m_input.focus(); });
}

void ConversationWindow::showContext() {
  const Contact* shown = current();
  // The order matters: an open request is named before waiting, and "direct" is what remains. The
  // value goes into data-context on the root, and openDirect makes its own choice of view by the
  // request alone.
  std::string context = !shown ? "room" : shown->request ? "request" : shown->waiting ? "waiting" : "direct";
  root().setAttr("data-context", context);
  m_titleText.setText(shown ? shown->name : m_options.roomName);
  m_title.setAttr("data-title", shown ? shown->name : m_options.roomName);
  if (shown) {
    m_privateMark.removeAttr("hidden");
    m_privateLabel.setText(shown->request ? "Request" : "Private");
    m_profileTrigger.removeAttr("hidden");
    m_profileTrigger.setAttr("aria-label", "View " + shown->name + "'s profile");
    m_triggerFace.replace([&] {
      return face(m_triggerFace, "conversation-lens__profile-face", shown->id, shown->name, shown->avatarUrl);
    });
  } else {
    m_privateMark.setAttr("hidden", "");
    m_profileTrigger.setAttr("hidden", "");
  }
  renderRail();
}

// --- rendering ---

void ConversationWindow::renderRail() {
  if (inRoom())
    m_roomDestination.setAttr("aria-current", "true");
  else
    m_roomDestination.removeAttr("aria-current");
  // Rebuilds the whole list on each call instead of patching it. The click handlers copy the id,
  // since the contact they were made from may be replaced before they run.
  m_railItems.replace([this] {
    std::vector<Element> destinations;
    for (const Contact& c : m_contacts) {
      Element dot = m_railItems.el("span", {{"class", "conversation-rail__unread"}, {"hidden", !c.unread}});
      Element destination =
          m_railItems.el("button",
                         {{"type", "button"},
                          {"class", "conversation-rail__destination conversation-rail__destination--person"},
                          {"data-contact-id", c.id},
                          {"data-label", c.name},
                          {"aria-label", "Open private conversation with " + c.name},
                          {"onclick", [this, id = c.id] { openDirect(id, true); }}},
                         {face(m_railItems, "conversation-rail__face", c.id, c.name, c.avatarUrl), dot});
      if (c.id == m_context) destination.setAttr("aria-current", "true");
      destinations.push_back(destination);
    }
    return m_railItems.el("div", {{"class", "conversation-rail__people"}}, {destinations});
  });
}

// Draws the room's messages, or an invitation to sit down while the room is unavailable. A true
// incoming says that a new message caused the redraw, which matters only for the "New activity"
// button. Outside the room the call does nothing, so it cannot overwrite a private thread in the
// shared feed.
void ConversationWindow::renderRoomFeed(bool incoming) {
  if (!inRoom()) return;
  std::vector<RoomFeedEntry> entries =
      m_roomAvailable && m_options.roomFeed ? m_options.roomFeed() : std::vector<RoomFeedEntry>{};
  Element focused;
  m_feedContent.replace([&] {
    ui::Region& r = m_feedContent;
    if (!m_roomAvailable)
      return r.el("div", {{"class", "conversation-feed conversation-feed--empty"}},
                  {r.el("p", {{"class", "conversation-feed__empty-title"}}, {"Take a seat to join the conversation."}),
                   r.el("p", {{"class", "conversation-feed__empty-text"}},
                        {"Room messages and reactions begin once you are seated."})});
    std::vector<Element> rows;
    rows.push_back(r.el("div", {{"class", "conversation-greeter"}},
                        {r.icon(kHelloGlyph, "0 0 24 24", "conversation-greeter__glyph"),
                         r.el("span", {{"class", "conversation-greeter__text"}}, {"Welcome, say hi to the room"})}));
    std::string zone = localTimeZone(m_platform.intl);
    for (const RoomFeedEntry& entry : entries) {
      Element row = r.el(
          "article",
          {{"class", ui::classes({"conversation-feed__message", {"conversation-feed__message--mine", entry.mine}})},
           {"data-message-id", entry.id}},
          {face(r, "conversation-feed__face", entry.fromId, entry.from, entry.avatarUrl),
           r.el("div", {{"class", "conversation-feed__copy"}},
                {r.el("div", {{"class", "conversation-feed__head"}},
                      {r.el("span", {{"class", "conversation-feed__name"}},
                            {entry.mine ? std::string("You") : entry.from}),
                       r.el("time", {{"datetime", isoTime(entry.at)}},
                            {formatLocalTime(m_platform.intl, zone, entry.at).value_or("")})}),
                 r.el("p", {{"class", "conversation-feed__text"}}, {entry.text})})});
      if (m_focusMessage && *m_focusMessage == entry.id) focused = row;
      rows.push_back(row);
    }
    return r.el("div", {{"class", "conversation-feed"}}, {rows});
  });
  // Scrolling waits until the new rows are in place. A message asked for comes first and releases
  // the feed from its end; next comes following the end; a reader who has scrolled up keeps the
  // place and sees the button only for incoming messages.
  if (focused) {
    dom().scrollIntoView(focused.id(), ScrollBlock::Center, false);
    m_stickToBottom = false;
  } else if (m_stickToBottom || m_firstFeedRender) {
    scrollFeedToEnd();
  } else if (incoming) {
    m_newActivity.removeAttr("hidden");
  }
  // The wish to show a message holds for one drawing. If the message was not in the feed, the wish
  // is dropped and later redraws do not jump to it.
  m_focusMessage.reset();
  m_firstFeedRender = false;
}

// Draws from the cache and not from shown.messages, because the contact carries only the newest
// page while the cache also has earlier pages and messages added locally.
void ConversationWindow::renderThread(const Contact& shown) {
  Cache& cache = m_caches[shown.id];
  std::string first = firstName(shown.name);
  std::string zone = localTimeZone(m_platform.intl);
  m_feedContent.replace([&] {
    ui::Region& r = m_feedContent;
    std::vector<Element> rows;
    if (shown.hasMore && m_options.onLoadEarlier) {
      std::string label = cache.loadingEarlier  ? "Loading…"
                          : cache.earlierFailed ? "Try earlier messages again"
                                                : "Earlier messages";
      rows.push_back(r.el("button",
                          {{"type", "button"},
                           {"class", "conversation-direct__earlier"},
                           {"disabled", cache.loadingEarlier},
                           {"onclick", [this, id = shown.id] { loadEarlier(id); }}},
                          {label}));
    }
    const ConversationMessage* previous = nullptr;
    for (const ConversationMessage& message : cache.messages) {
      // A message continues the one above if the same side wrote it within kContinuationMs. The
      // gap is measured from the previous message and not from the group's first, so a steady run
      // of messages can stay one group for longer than that.
      bool continuation = previous && previous->mine == message.mine && message.at - previous->at <= kContinuationMs;
      Element who = message.mine ? face(r, "conversation-direct__face", m_options.self.id, m_options.self.name,
                                        m_options.self.avatarUrl)
                                 : r.el("button",
                                        {{"type", "button"},
                                         {"class", "conversation-direct__profile-face"},
                                         {"aria-label", "View " + shown.name + "'s profile"}},
                                        {face(r, "conversation-direct__face", shown.id, shown.name, shown.avatarUrl)});
      Element name = message.mine ? r.el("span", {{"class", "conversation-direct__name"}}, {"You"})
                                  : r.el("button", {{"type", "button"}, {"class", "conversation-direct__profile-name"}},
                                         {shown.name});
      rows.push_back(
          r.el("article",
               {{"class", ui::classes({"conversation-direct__message",
                                       {"conversation-direct__message--mine", message.mine},
                                       {"conversation-direct__message--continuation", continuation}})},
                {"data-direct-message-id", message.id}},
               {who, r.el("div", {{"class", "conversation-direct__copy"}},
                          {r.el("div", {{"class", "conversation-direct__head"}},
                                {name, r.el("time", {{"datetime", isoTime(message.at)}},
                                            {formatLocalTime(m_platform.intl, zone, message.at).value_or("")})}),
                           r.el("p", {}, {message.text})})}));
      previous = &message;
    }
    if (cache.messages.empty())
      rows.push_back(r.el("div", {{"class", "conversation-direct__empty"}},
                          {r.el("p", {}, {"You and " + first}), r.el("p", {}, {"Nothing yet. Say hello."})}));
    if (shown.waiting)
      rows.push_back(r.el("p", {{"class", "conversation-direct__waiting"}}, {"Waiting for " + first + " to accept."}));
    return r.el(
        "div",
        {{"class", ui::classes({"conversation-direct", {"conversation-direct--empty", cache.messages.empty()}})}},
        {rows});
  });
  if (m_stickToBottom) scrollFeedToEnd();
}

// Shows who wrote and where, but keeps the text behind a button until the user asks for it. That
// choice is kept in the contact's cache, so a redraw does not hide the text again.
void ConversationWindow::renderRequest(const Contact& shown) {
  Cache& cache = m_caches[shown.id];
  const ContactRequest& request = *shown.request;
  m_feedContent.replace([&] {
    ui::Region& r = m_feedContent;
    // Makes one click handler per answer. The id is copied because the request may be redrawn or
    // withdrawn after this call, and the texts are string literals, so keeping their pointers is
    // fine.
    auto answer = [this, id = shown.id](const char* what) {
      return [this, id, what] {
        if (m_options.onRequest) m_options.onRequest(id, what);
      };
    };
    Element body = r.el("div", {{"class", "conversation-request__body"}});
    if (cache.revealed) {
      body.append(r.el("p", {{"class", "conversation-request__text"}}, {request.text}));
      body.append(r.el("p", {{"class", "conversation-request__quiet"}}, {"They are not told you opened this."}));
    } else {
      body.append(r.el("button",
                       {{"type", "button"},
                        {"class", "conversation-request__reveal"},
                        {"onclick",
                         [this, id = shown.id] {
                           // Revealing changes only the local cache and calls no callback, which
                           // is what the line "They are not told you opened this." rests on. The
                           // redraw is skipped if the request has gone or another context is
                           // showing.
                           m_caches[id].revealed = true;
                           if (const Contact* c = contact(id); c && c->request && m_context == id) renderRequest(*c);
                         }}},
                       {"Show message"}));
    }
    std::string where = request.place ? "You met in " + *request.place : std::string("You met here");
    return r.el(
        "div", {{"class", "conversation-request"}},
        {r.el("button",
              {{"type", "button"},
               {"class", "conversation-request__face-wrap conversation-request__profile"},
               {"aria-label", "View " + shown.name + "'s profile"}},
              {face(r, "conversation-request__face", shown.id, shown.name, shown.avatarUrl)}),
         r.el("button",
              {{"type", "button"}, {"class", "conversation-request__name conversation-request__profile-name"}},
              {shown.name}),
         r.el("p", {{"class", "conversation-request__where"}}, {where}), body,
         r.el("div", {{"class", "conversation-request__answers"}},
              {r.el("button",
                    {{"type", "button"}, {"class", "conversation-request__accept"}, {"onclick", answer("accept")}},
                    {"Accept"}),
               r.el("button",
                    {{"type", "button"}, {"class", "conversation-request__ignore"}, {"onclick", answer("ignore")}},
                    {"Ignore"})}),
         r.el("div", {{"class", "conversation-request__safety"}},
              {r.el("button",
                    {{"type", "button"}, {"class", "conversation-request__quiet-action"}, {"onclick", answer("block")}},
                    {"Block"}),
               m_options.canReport ? r.el("button",
                                          {{"type", "button"},
                                           {"class", "conversation-request__quiet-action"},
                                           {"onclick", answer("report")}},
                                          {"Report"})
                                   : Element()})});
  });
}

// Brings the whole composer in line with the current context, so it is called after any change to
// the draft, the sending state, the status or the contact. It reads the input's value but never
// changes it.
void ConversationWindow::renderComposer() {
  const Contact* shown = current();
  std::size_t max = limit();
  std::string value = m_input.value();
  std::size_t length = text::codePointCount(value);
  bool blank = text::trim(value).empty();
  // A request has to be answered before anything can be written, and the room needs a seat. A
  // waiting contact still sees the composer, with sending switched off.
  bool hidden = shown ? shown->request.has_value() : !m_roomAvailable;
  m_form.setClass("conversation-composer--hidden", hidden);
  if (hidden)
    m_form.setAttr("hidden", "");
  else
    m_form.removeAttr("hidden");
  std::string name = shown ? shown->name : "";
  m_input.setAttr("placeholder", shown ? "Write to " + name + "…" : "Write to the room…");
  m_input.setAttr("aria-label", shown ? "Write privately to " + name : "Write to the room");
  m_input.setAttr("maxlength", std::to_string(max));
  m_send.setAttr("aria-label", shown ? "Send privately to " + name : "Send to the room");
  bool disabled;
  std::string status;
  if (shown) {
    const Cache& cache = m_caches[shown->id];
    disabled = shown->waiting || cache.sending || blank;
    status = cache.sending ? kSending : cache.error;
  } else {
    disabled = !m_roomAvailable || m_roomPending || blank;
    status = m_roomPending ? kSending : m_roomStatus;
  }
  if (disabled)
    m_send.setAttr("disabled", "");
  else
    m_send.removeAttr("disabled");
  // The count appears only near the limit. In an accepted conversation a text of 1599 code points
  // shows none and one of 1600 does; under the shorter limit it starts at 160.
  std::size_t countFrom = max == kAcceptedMessageLimit ? 1600 : 160;
  std::string count = length >= countFrom ? std::to_string(length) + "/" + std::to_string(max) : "";
  m_status.setText(status);
  m_count.setText(count);
  if (status.empty() && count.empty())
    m_meta.setAttr("hidden", "");
  else
    m_meta.removeAttr("hidden");
  if (!hidden) growInput();
}

// --- composing and sending ---

void ConversationWindow::typed() {
  std::string value = m_input.value();
  std::size_t max = limit();
  // Writes the value back only when it was too long, since setting it on every key press could
  // move the caret. The cut is by code points, so no character is split.
  if (text::codePointCount(value) > max) {
    value = text::firstCodePoints(value, max);
    m_input.setValue(value);
  }
  if (inRoom()) {
    // The room draft is also handed to the owner, who can pass it back as initialRoomDraft. A
    // private draft stays in the contact's cache and goes when the contact does.
    m_roomDraft = value;
    if (m_options.onRoomDraft) m_options.onRoomDraft(value);
  } else {
    m_caches[m_context].draft = value;
  }
  renderComposer();
}

void ConversationWindow::growInput() {
  std::string lineHeight = dom().computedStyle(m_input.id(), "line-height");
  char* end = nullptr;
  double line = std::strtod(lineHeight.c_str(), &end);
  // A computed line height of "normal" has no number to read, and zero or NaN would be useless as
  // well. In each case the fixed height takes over, so the limit never falls to the 4 px of
  // padding alone.
  if (end == lineHeight.c_str() || !(line > 0)) line = kComposerLineHeightPx;
  double tallest = kComposerLines * line + 4;
  m_input.setStyle("height", "auto");  // so that the scroll height measures the words alone
  double needed = dom().scrollState(m_input.id()).height;
  m_input.setStyle("height", ui::cssPx(std::min(needed, tallest)));
  m_input.setClass("conversation-composer__input--scrolling", needed > tallest);
}

void ConversationWindow::send() {
  std::string message(text::trim(m_input.value()));
  // Enter reaches this method even when the button is disabled, so the button's state is checked
  // here too. That keeps a second message from going out while one is being sent.
  if (message.empty() || m_send.attr("disabled")) return;
  if (inRoom())
    sendToRoom(message);
  else
    sendToContact(m_context, message);
}

// Acceptance does not end the pending state: the draft stays in the input and the button stays
// disabled until setRoomComposer brings the outcome. A refusal, or having no sender at all, ends
// it at once and shows a status while keeping the text.
void ConversationWindow::sendToRoom(const std::string& message) {
  m_roomPending = true;
  m_roomStatus.clear();
  renderComposer();
  SendOutcome outcome = m_options.sendRoomMessage ? m_options.sendRoomMessage(message) : SendOutcome{false, ""};
  if (!outcome.accepted) {
    m_roomPending = false;
    m_roomStatus = outcome.status.empty() ? kRoomReconnecting : outcome.status;
  }
  renderComposer();
}

void ConversationWindow::sendToContact(const std::string& id, const std::string& message) {
  Cache& cache = m_caches[id];
  // Without a sender the message is only added to the local thread, with a random id and the local
  // clock. Nothing leaves the window on this path.
  if (!m_options.sendDirectMessage) {
    ConversationMessage local{m_platform.random.uuidV4(), true, message, m_platform.clock.nowMs()};
    cache.messages = mergeMessages(cache.messages, {local});
    cache.draft.clear();
    m_input.setValue("");
    if (const Contact* c = contact(id)) renderThread(*c);
    renderComposer();
    return;
  }
  cache.sending = true;
  cache.error.clear();
  renderComposer();
  m_options.sendDirectMessage(id, message, [this, alive = m_liveness.token(), id](DirectSendOutcome outcome) {
    if (!alive.isAlive()) return;
    auto found = m_caches.find(id);
    if (found == m_caches.end()) return;  // the contact went away meanwhile
    Cache& cache = found->second;
    cache.sending = false;
    // Success needs the updated contact as well as the acceptance. On any failure the draft is
    // left alone, so the user can try again, and the error waits in the cache until that contact
    // is shown.
    if (!outcome.accepted || !outcome.contact) {
      cache.error = outcome.status.empty() ? kCouldNotSend : outcome.status;
      if (m_context == id) renderComposer();
      return;
    }
    cache.error.clear();
    cache.draft.clear();
    // The answer may come after the user has moved to another conversation, whose text in the
    // shared input must not be wiped.
    if (m_context == id) m_input.setValue("");
    // The answer's contact is put into a copy of the list and goes through setContacts, so that
    // the cache, the rail and the unread marks change together. A contact not yet listed is added
    // at the end.
    std::vector<Contact> updated = m_contacts;
    auto same = std::find_if(updated.begin(), updated.end(), [&](const Contact& c) { return c.id == id; });
    if (same != updated.end())
      *same = *outcome.contact;
    else
      updated.push_back(*outcome.contact);
    setContacts(updated);
    if (m_context == id) renderComposer();
  });
}

// Fetches the page before the oldest message known. The loading flag stops a second request for
// the same page, and the redraw right after it turns the button into a disabled "Loading…".
void ConversationWindow::loadEarlier(const std::string& id) {
  Cache& cache = m_caches[id];
  if (cache.loadingEarlier || !m_options.onLoadEarlier) return;
  cache.loadingEarlier = true;
  cache.earlierFailed = false;
  if (const Contact* c = contact(id)) renderThread(*c);
  std::optional<std::string> before;
  // The cache is sorted oldest first, so the front message marks where the earlier page ends. With
  // an empty cache no starting point is sent.
  if (!cache.messages.empty()) before = cache.messages.front().id;
  m_options.onLoadEarlier(id, before, [this, alive = m_liveness.token(), id](Result<MessagePage> loaded) {
    if (!alive.isAlive()) return;
    auto found = m_caches.find(id);
    if (found == m_caches.end()) return;
    Cache& cache = found->second;
    cache.loadingEarlier = false;
    // A failed load keeps the messages already there and only changes the button's label, so the
    // user can try again.
    cache.earlierFailed = !loaded.ok();
    if (!loaded) {
      if (m_context == id) renderThread(*contact(id));
      return;
    }
    const MessagePage& page = *loaded;
    cache.messages = mergeMessages(cache.messages, page.messages);
    for (Contact& c : m_contacts)
      if (c.id == id) c.hasMore = page.hasMore;
    if (m_context != id) return;
    // Keep the same content in view: the offset grows by the height added above it.
    ScrollState before = dom().scrollState(m_feed.id());
    // The reader is looking at old messages, so renderThread must not jump to the end. If the feed
    // stood at 20 and its height grew from 1000 to 1600, the new offset is 20 + 600 = 620.
    m_stickToBottom = false;
    renderThread(*contact(id));
    ScrollState after = dom().scrollState(m_feed.id());
    dom().scrollTo(m_feed.id(), before.top + (after.height - before.height), std::nullopt, false);
  });
}

// --- contacts and unread marks ---

void ConversationWindow::setContacts(const std::vector<Contact>& contacts) {
  for (auto it = m_caches.begin(); it != m_caches.end();) {
    bool kept = std::any_of(contacts.begin(), contacts.end(), [&](const Contact& c) { return c.id == it->first; });
    // Dropping the cache loses the contact's draft and messages, and it is also the sign by which
    // a late answer to a send or a load sees that it has nothing left to update.
    it = kept ? std::next(it) : m_caches.erase(it);
  }
  for (const Contact& c : contacts) {
    Cache& cache = m_caches[c.id];
    // Merged and not replaced, because the list brings only the newest page and earlier pages the
    // user has loaded would otherwise vanish.
    cache.messages = mergeMessages(cache.messages, c.messages);
  }
  bool currentGone =
      !inRoom() && !std::any_of(contacts.begin(), contacts.end(), [&](const Contact& c) { return c.id == m_context; });
  bool rememberedGone =
      m_rememberedContext != kRoomContext &&
      !std::any_of(contacts.begin(), contacts.end(), [&](const Contact& c) { return c.id == m_rememberedContext; });
  m_contacts = contacts;
  renderRail();
  if (!rememberedGone && m_rememberedContext != kRoomContext) {
    // Reopening the contact on show redraws its thread with the merged messages and marks it as
    // seen. While the window is settled this is left out, so messages that arrive then stay
    // unread.
    if (m_settled.empty() && (m_context == m_rememberedContext || m_context == kRoomContext)) {
      if (m_context == m_rememberedContext) openDirect(m_rememberedContext);
    }
  } else if (currentGone || rememberedGone) {
    openRoom();
  }
  updateUnreadMarks();
  if (!m_chooserMode.empty()) renderChooser();
}

void ConversationWindow::setRoomUnread(bool unread) {
  m_roomUnread = unread;
  if (unread && roomBeingRead()) {
    ScrollState feed = dom().scrollState(m_feed.id());
    // A message that arrives while the reader is at the end is seen at once. With a height of
    // 1000, an offset of 590 and 400 visible, 1000 − 590 − 400 = 10 px remain below. Further up,
    // the room stays unread until the reader scrolls down.
    if (feed.height - feed.top - feed.clientHeight <= kStickToBottomPx) return markRoomSeen(false);
  }
  updateUnreadMarks();
}

void ConversationWindow::updateUnreadMarks() {
  if (m_roomUnread)
    m_roomUnreadDot.removeAttr("hidden");
  else
    m_roomUnreadDot.setAttr("hidden", "");
  // The title's mark speaks only of other conversations, while hasUnread() covers all of them.
  // With unread messages in the room being shown, the mark stays hidden but the owner is still
  // told that something is unread.
  bool elsewhere =
      (!inRoom() && m_roomUnread) || std::any_of(m_contacts.begin(), m_contacts.end(),
                                                 [&](const Contact& c) { return c.unread && c.id != m_context; });
  if (elsewhere) {
    m_titleUnread.removeAttr("hidden");
    m_titleButton.setAttr("aria-label", "Switch conversation, unread waiting");
  } else {
    m_titleUnread.setAttr("hidden", "");
    m_titleButton.setAttr("aria-label", "Switch conversation");
  }
  report(m_options.onUnreadChange, hasUnread());
}

// Being in the room is not enough: the window has to be expanded and not settled, and the browser
// tab visible. Otherwise messages would be marked as seen with nobody looking.
bool ConversationWindow::roomBeingRead() const {
  return m_expanded && m_settled.empty() && inRoom() && !m_platform.dom.documentHidden();
}

void ConversationWindow::markRoomSeen(bool retainBoundary) {
  // The flag is cleared before the callback, so if onRoomSeen sets it again through setRoomUnread,
  // that newer value stands.
  m_roomUnread = false;
  if (m_options.onRoomSeen) m_options.onRoomSeen(retainBoundary);
  updateUnreadMarks();
}

void ConversationWindow::refreshRoomFeed(std::optional<std::string> focusMessageId, bool incoming) {
  // A new message while the window is settled switches it to showing words and starts the quiet
  // period over. This happens in a private conversation too, so it comes before the check for the
  // room.
  if (incoming && !m_settled.empty()) {
    m_settled = "words";
    root().setAttr("data-settled", m_settled);
    startQuiet();
  }
  if (!inRoom()) return;
  if (focusMessageId) m_focusMessage = focusMessageId;
  renderRoomFeed(incoming);
}

void ConversationWindow::scrollFeedToEnd() {
  ScrollState feed = dom().scrollState(m_feed.id());
  // The full height lies beyond the last possible offset, and the browser stops at the end.
  dom().scrollTo(m_feed.id(), feed.height, std::nullopt, false);
}

void ConversationWindow::feedScrolled() {
  ScrollState feed = dom().scrollState(m_feed.id());
  // This is where following the end is switched on and off by the reader: scrolling up by more
  // than kStickToBottomPx releases the feed, and coming back takes it up again. It works the same
  // for private threads, which share the feed.
  m_stickToBottom = feed.height - feed.top - feed.clientHeight <= kStickToBottomPx;
  if (m_stickToBottom) {
    m_newActivity.setAttr("hidden", "");
    if (m_roomUnread && roomBeingRead()) markRoomSeen(true);
  }
}

// Only the fields that are present change anything, so an update can carry a new status without
// touching the draft. A new draft goes into the input only while the room is showing; otherwise it
// waits in m_roomDraft for openRoom.
void ConversationWindow::setRoomComposer(const RoomComposerUpdate& update) {
  if (update.draft) {
    m_roomDraft = *update.draft;
    if (inRoom()) m_input.setValue(m_roomDraft);
  }
  if (update.pending) m_roomPending = *update.pending;
  if (update.status) m_roomStatus = *update.status;
  // Acts on a real change only, so repeating the same value neither reopens nor hides the window.
  // The new value is stored before the redraw because renderRoomFeed chooses its view by it.
  if (update.available && *update.available != m_roomAvailable) {
    m_roomAvailable = *update.available;
    if (inRoom()) renderRoomFeed(false);
    report(m_options.onAvailableChange, m_roomAvailable);
    if (m_roomAvailable)
      openSettled();
    else
      present(false, false);
  }
  renderComposer();
}

// --- the chooser ---

void ConversationWindow::openChooser(const std::string& mode) {
  m_chooserMode = mode;
  root().setAttr("data-chooser", "open");
  m_chooser.removeAttr("hidden");
  m_titleButton.setAttr("aria-expanded", "true");
  if (m_startDestination) {
    if (mode == "new")
      m_startDestination.setAttr("aria-current", "true");
    else
      m_startDestination.removeAttr("aria-current");
  }
  m_search.setValue("");
  renderChooser();
  // Focus comes after the hidden attribute is gone, since a hidden input cannot take it.
  m_search.focus();
}

void ConversationWindow::closeChooser() {
  if (m_chooserMode.empty()) return;
  m_chooserMode.clear();
  root().removeAttr("data-chooser");
  m_chooser.setAttr("hidden", "");
  m_titleButton.setAttr("aria-expanded", "false");
  if (m_startDestination) m_startDestination.removeAttr("aria-current");
  // Replaces the rows with an empty element, so a closed chooser does not keep stale people and
  // their handlers.
  m_chooserItems.replace([this] { return m_chooserItems.el("div"); });
}

void ConversationWindow::renderChooser() {
  struct Entry {
    std::string id, name;
    std::optional<std::string> avatarUrl;
    bool unread = false, person = false;
  };
  std::vector<Entry> entries;
  std::vector<PersonRef> people = m_options.listPeople ? m_options.listPeople() : std::vector<PersonRef>{};
  if (m_chooserMode == "go") {
    entries.push_back({kRoomChooserId, m_options.roomName, std::nullopt, m_roomUnread, false});
    std::vector<const Contact*> ordered;
    for (const Contact& c : m_contacts) ordered.push_back(&c);
    // Brings unread contacts to the front and leaves the order within both groups alone: A, B
    // unread, C becomes B, A, C.
    std::stable_partition(ordered.begin(), ordered.end(), [](const Contact* c) { return c->unread; });
    for (const Contact* c : ordered) entries.push_back({c->id, c->name, c->avatarUrl, c->unread, false});
    for (const PersonRef& p : people)
      if (!contact(p.id)) entries.push_back({p.id, p.name, p.avatarUrl, false, true});
  } else {
    for (const PersonRef& p : people) entries.push_back({p.id, p.name, p.avatarUrl, false, true});
  }
  // Only ASCII letters are folded: "ann" finds "Joanna", but a search for "é" does not find "É". A
  // match may lie anywhere in the name.
  std::string search = text::asciiLower(text::trim(m_search.value()));
  if (!search.empty())
    std::erase_if(entries, [&](const Entry& e) { return text::asciiLower(e.name).find(search) == std::string::npos; });
  m_chooserItems.replace([&] {
    ui::Region& r = m_chooserItems;
    std::vector<Element> rows;
    for (const Entry& e : entries) {
      Element disc = e.id == kRoomChooserId
                         ? (m_options.roomImageUrl.empty()
                                ? r.icon(kHouseGlyph, "0 0 24 24", "conversation-chooser__face")
                                : r.el("span", {{"class", "conversation-chooser__face"}, {"aria-hidden", "true"}},
                                       {r.el("img", {{"src", m_options.roomImageUrl}, {"alt", ""}})}))
                         : face(r, "conversation-chooser__face", e.id, e.name, e.avatarUrl);
      Element row = r.el("button",
                         {{"type", "button"},
                          {"class", "conversation-chooser__person"},
                          {"role", "listitem"},
                          {"data-person-id", e.id},
                          {"aria-label", e.name},
                          {"onclick", [this, id = e.id, person = e.person] { choose(id, person); }}},
                         {disc, r.el("span", {{"class", "conversation-chooser__name"}}, {e.name})});
      if (e.id == m_context || (e.id == kRoomChooserId && inRoom())) row.setAttr("aria-current", "true");
      if (e.unread) {
        row.setAttr("aria-description", "Unread");
        row.append(r.el("span", {{"class", "conversation-chooser__unread"}, {"aria-hidden", "true"}}));
      }
      rows.push_back(row);
    }
    if (rows.empty())
      rows.push_back(r.el("p", {{"class", "conversation-chooser__empty"}},
                          {search.empty() ? "No one else is here." : "No one by that name."}));
    return r.el("div", {{"class", "conversation-chooser__entries"}}, {rows});
  });
}

// openRoom and openDirect close the chooser themselves; the last path has to do it here. A contact
// that left the list after the row was drawn also takes that path and is handed to onStartDirect.
void ConversationWindow::choose(const std::string& id, bool isPerson) {
  if (id == kRoomChooserId) return openRoom(std::nullopt, true);
  if (!isPerson && contact(id)) return openDirect(id, true);
  closeChooser();
  if (m_options.onStartDirect) m_options.onStartDirect(id);
}

void ConversationWindow::chooserKey(DomEvent& event) {
  if (event.key == "Escape") {
    event.preventDefault();
    // Without this, the window's own Escape handling in keyDown would receive the same key press.
    // Focus then goes back to whichever control opened the chooser.
    event.stopPropagation();
    std::string mode = m_chooserMode;
    closeChooser();
    (mode == "new" && m_startDestination ? m_startDestination : m_titleButton).focus();
  } else if (event.key == "Enter") {
    event.preventDefault();
    Element first = m_chooserList.query(".conversation-chooser__person");
    if (!first) return;
    std::string id = first.attr("data-person-id").value_or("");
    closeChooser();
    if (m_options.onStartDirect) m_options.onStartDirect(id);
  }
}

// --- keyboard and switching on and off ---

void ConversationWindow::keyDown(DomEvent& event) {
  // Escape goes one step at a time: the first press closes an open chooser, the next one collapses
  // the window. A key press that something inside has already handled is left alone.
  if (event.key != "Escape" || event.defaultPrevented || !open()) return;
  event.preventDefault();
  if (!m_chooserMode.empty()) {
    closeChooser();
    m_titleButton.focus();
    return;
  }
  collapse(true);
}

// There are three cases: a window that is off is switched on and expanded, a fully open one is
// switched off, and one that is on but settled or hidden is expanded.
void ConversationWindow::toggle() {
  if (!m_enabled) {
    m_enabled = true;
    report(m_options.onEnabledChange, true);
    expand();
  } else if (m_expanded && m_settled.empty()) {
    disable();
  } else {
    expand();
  }
}

void ConversationWindow::expand() {
  if (!m_settled.empty()) {
    wake();
  } else {
    // The window is presented before the conversation opens, because openRoom marks messages as
    // seen only when roomBeingRead() finds it expanded.
    present(true, false);
    if (contact(m_rememberedContext))
      openDirect(m_rememberedContext);
    else
      openRoom();
  }
  // On touch devices focus would bring up the on-screen keyboard over the conversation, so it is
  // given only where the pointer is fine.
  if (!m_platform.page.matchesMedia("(pointer: coarse)")) m_input.focus();
}

// Leaves m_rememberedContext alone, so switching on again returns to the same conversation.
// remember() comes after m_enabled has changed.
void ConversationWindow::disable() {
  m_enabled = false;
  present(false, true);
  report(m_options.onEnabledChange, false);
  remember();
}

// Unlike disable(), this leaves conversations switched on. A floating, expanded window settles,
// and focus goes to the toggle if asked for; in any other state it is hidden.
void ConversationWindow::collapse(bool refocus) {
  if (m_floating && m_expanded) {
    settle();
    if (refocus) focusToggle();
  } else {
    present(false, refocus);
  }
}

}  // namespace lanternby::social
