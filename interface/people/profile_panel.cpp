/*
 * Draws the settings chip and the dialog it opens, which shows one named view at a time. A view
 * change goes through show, which drops what the old view held, rebuilds the content from the
 * panel's current state and calls the build method for that name. Both show and close raise
 * m_generation, and server answers compare their copy of it with the current value before they
 * touch a view's elements, since those may be gone by then. A liveness token covers the case where
 * the whole panel is gone. The profile editor and the mute dialog are separate objects, dropped on
 * a view change or on closing.
 */
#include "profile_panel.h"

#include "interface/core/api/json_fields.h"
#include "interface/core/host/host.h"
#include "interface/core/service/service_boundary.h"
#include "interface/core/vocabulary/asset_url.h"
#include "interface/core/vocabulary/local_time.h"
#include "common/text.h"
#include "interface/people/focus_cycle.h"
#include "interface/people/people_glyphs.h"
#include "interface/people/small_face.h"
#include "interface/social/request_setting.h"
#include "interface/social/room_activity.h"

namespace lanternby {

namespace jf = json_fields;

namespace {

// Wait before focus moves into a newly built view. Both users of it check again after the wait
// that the same view is still open.
constexpr double kFocusDelayMs = 60;
constexpr char kReducedMotionQuery[] = "(prefers-reduced-motion: reduce)";

// Changes ASCII a to z only and leaves other bytes as they are, so "de" becomes "DE" and "DE"
// stays the same.
std::string upper(std::string code) {
  for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return code;
}

}  // namespace

// Builds the chip and the hidden panel, then listens on the document, mounts, and draws the chip.
// Opening at start comes last because open needs the mounted elements and a drawn chip to return
// focus to.
ProfilePanel::ProfilePanel(Services services, NodeId parent, const LocalIdentity& identity,
                           std::function<void(const LocalIdentity&)> identityChanged, bool openAtStart)
    : Region(services.platform),
      m_services(services),
      m_identity(identity),
      m_identityChanged(std::move(identityChanged)),
      m_conversations(services.api, services.platform.random,
                      [&auth = services.auth](std::string_view address) { return auth.avatarAddress(address); }),
      m_chipFace(services.platform),
      m_viewRegion(services.platform) {
  m_chipAvatarSlot = el("span", {{"class", "profile-chip__avatar"}});
  m_chipName = el("span", {{"class", "profile-chip__name"}});
  m_chip = el("button",
              {{"type", "button"},
               {"class", "profile-chip"},
               {"aria-haspopup", "dialog"},
               {"aria-expanded", "false"},
               {"aria-controls", "profile-panel"},
               {"onclick",
                [this] {
                  if (m_open) {
                    close();
                  } else {
                    open();
                  }
                }}},
              {m_chipAvatarSlot, m_chipName});
  m_content = el("div", {{"class", "profile-panel__content"}});
  m_panel = el("section",
               {{"class", "profile-panel"},
                {"id", "profile-panel"},
                {"role", "dialog"},
                {"aria-label", "Settings"},
                {"aria-modal", "true"},
                {"hidden", true},
                {"data-view", "summary"}},
               {m_content});
  // While open, Escape steps back and Tab stays inside, wherever the focus was left.
  listen(kDocumentTarget, "keydown", [this](DomEvent& event) {
    // An open mute dialog gets its own keys: without this check, one Escape would also step the
    // panel back behind it. An event whose default is already prevented has been dealt with
    // elsewhere and is left alone.
    if (!m_open || (m_muteDialog && m_muteDialog->isOpen()) || event.defaultPrevented) return;
    if (event.key == "Escape") {
      event.preventDefault();
      goBack();
    } else if (event.key == "Tab") {
      cycleFocus(m_services.platform.dom, m_panel, event);
    }
  });
  // Closes the panel on a press outside it. Listening in the capture phase means the press is seen
  // on its way down, before a handler on the pressed element can stop it.
  listen(kDocumentTarget, "pointerdown",
         [this](DomEvent& event) {
           if (!m_open) return;
           Dom& dom = m_services.platform.dom;
           // The chip counts as inside because its click handler toggles the panel. If the press
           // closed the panel first, the click that follows would find it closed and open it
           // again.
           if (dom.contains(m_panel.id(), event.target) || dom.contains(m_chip.id(), event.target)) return;
           // The dialog is given the document body as its parent, so the containment test above
           // does not cover it.
           if (dom.closest(event.target, ".safety-dialog__backdrop")) return;  // the mute dialog opened from here
           close();
         },
         {.capture = true});
  setRoot(el("div", {{"class", "profile-settings"}}, {m_chip, m_panel}));
  mount(adopt(parent));
  drawChip();
  setContext("lobby");
  if (isInHost(m_services.platform)) {
    // The version arrives later, perhaps after the panel is gone, hence the token. An open summary
    // is rebuilt so that its footer gains the version; other views pick it up when they are next
    // built.
    appVersion(m_services.platform, [this, alive = m_liveness.token()](std::string version) {
      if (!alive.isAlive()) return;
      m_version = std::move(version);
      if (m_open && m_view == "summary") show("summary");
    });
  } else {
    // Outside the host there is no version to ask for, so the footer shows this word in its place.
    m_version = "web";
  }
  if (openAtStart) open();
}

// The dialog and the editor go first, while the view region that the editor is mounted in still
// exists. The update blocker is released at the end.
ProfilePanel::~ProfilePanel() {
  m_muteDialog.reset();
  m_editor.reset();
  m_viewRegion.reset();
  m_chipFace.reset();
  m_blocker.reset();
}

// Redraws the chip from m_identity, so the caller must update that first. The old face is reset
// before a new one is mounted in the same slot. The last step applies the context again because
// the chip's label can contain the name.
void ProfilePanel::drawChip() {
  m_chipFace.reset();
  m_chipFace.setRoot(smallFace(m_chipFace, m_services.platform.intl, "profile-chip__avatar-inner", m_identity.name,
                               m_identity.avatarUrl));
  m_chipFace.mount(m_chipAvatarSlot);
  m_chipName.setText(m_identity.name);
  setContext(m_context);
}

// Any value other than "room" gets the label with the user's name. The context is remembered so
// that drawChip can apply it again after the name changes.
void ProfilePanel::setContext(std::string_view context) {
  m_context = std::string(context);
  bool room = m_context == "room";
  m_chip.setClass("profile-chip--room", room);
  m_chip.setAttr("aria-label", room ? "Open settings" : "Open settings for " + m_identity.name);
}

// Calling this on an open panel does nothing, so the view in use is not thrown back to the
// summary. The readiness service may be null; if present, its update blocker is held until close
// releases it.
void ProfilePanel::open() {
  if (m_open) return;
  m_open = true;
  if (m_services.readiness) m_blocker = m_services.readiness->holdUpdateBlocker(update_blocker::kSettings);
  m_panel.removeAttr("hidden");
  m_chip.setAttr("aria-expanded", "true");
  // Must come before the focus call below, because it is show, through header, that creates the
  // close button.
  show("summary");
  m_closeButton.focus();
}

// Ends the visit. Raising the generation makes answers still under way skip their drawing, and the
// editor is dropped before the view region it is mounted in. m_view keeps its last value, so code
// that runs later has to test m_open as well.
void ProfilePanel::close(bool focusChip) {
  if (!m_open) return;
  ++m_generation;
  m_open = false;
  m_muteDialog.reset();
  timers().clear();
  m_editor.reset();
  m_viewRegion.reset();
  m_panel.setAttr("hidden", "");
  m_chip.setAttr("aria-expanded", "false");
  m_blocker.reset();
  // Focus returns to the chip when the caller asks for it, as the close button and goBack do. The
  // test lets a caller leave focus where the user has just put it.
  if (focusChip) m_chip.focus();
}

// Gives the step back from the current view, or null on the summary, where goBack closes the panel
// instead. A view not named here goes back to the summary, so a new nested view needs its own
// line. The casts are there because this method is const while show changes the panel.
std::function<void()> ProfilePanel::backAction() const {
  if (m_view == "summary") return nullptr;
  if (m_view == "muted" || m_view == "blocked") return [this] { const_cast<ProfilePanel*>(this)->show("privacy"); };
  if (m_view == "delete") return [this] { const_cast<ProfilePanel*>(this)->show("account"); };
  return [this] { const_cast<ProfilePanel*>(this)->show("summary"); };
}

// Shared by Escape and the Back button. From "blocked", the first step shows "privacy" with focus
// on its Back button, the second shows the summary with focus on Close, and the third closes the
// panel and focuses the chip.
void ProfilePanel::goBack() {
  auto back = backAction();
  if (!back) return close(true);
  back();
  // The step back has rebuilt the header, so these are the new view's buttons. Without this, focus
  // would be lost along with the removed button.
  if (m_backButton) {
    m_backButton.focus();
  } else if (m_closeButton) {
    m_closeButton.focus();
  }
}

// Creates the buttons in the view region, so they are replaced with each view, and keeps handles
// to them for focus.
ui::Element ProfilePanel::header(std::string_view title, bool withBack) {
  ui::Region& v = m_viewRegion;
  // Cleared first so that a view without a Back button leaves an empty handle, which goBack tests,
  // and not the previous view's button.
  m_backButton = {};
  if (withBack) {
    m_backButton = v.el("button",
                        {{"type", "button"},
                         {"class", "profile-panel__back"},
                         {"aria-label", "Back"},
                         {"onclick", [this] { goBack(); }}},
                        {v.icon(people_glyphs::kChevronLeft)});
  }
  m_closeButton = v.el("button",
                       {{"type", "button"},
                        {"class", "profile-panel__close"},
                        {"aria-label", "Close settings"},
                        {"onclick", [this] { close(true); }}},
                       {v.icon(people_glyphs::kCross)});
  return v.el("header", {{"class", "profile-panel__header"}},
              {m_backButton, v.el("h2", {{"class", "profile-panel__title"}}, {std::string(title)}), m_closeButton});
}

ui::Element ProfilePanel::footer(ui::Region& v) {
  std::string version = m_version.empty() ? std::string() : m_version;
  ui::Element brandText = v.el("span", {{"class", "lanternby-brand__text"}},
                               {v.el("span", {{"class", "lanternby-brand__name"}}, {"Lanternby"})});
  // Until the host has answered, the version is empty and the brand name stands alone, with no
  // trailing space.
  if (!version.empty()) {
    brandText.append(v.text(" "));
    brandText.append(v.el("span", {{"class", "lanternby-brand__suffix"}}, {version}));
  }
  ui::Element mark = v.icon(people_glyphs::kBrandMark, people_glyphs::kBrandViewBox, "lanternby-brand__mark");
  mark.setAttr("stroke-width", "1.4");
  return v.el("footer", {{"class", "profile-panel__footer"}},
              {v.el("span", {{"class", "lanternby-brand profile-panel__brand"}}, {mark, brandText}),
               v.el("button",
                    {{"type", "button"},
                     {"class", "profile-panel__discord"},
                     {"onclick", [this] { openOutsideAddress(m_services.platform, service::communityUrl()); }}},
                    {v.icon(people_glyphs::kDiscord), v.el("span", {}, {"Discord"})})});
}

// Moves focus after a short wait, for a field whose view is still being built. The generation is
// copied now, so if the user changes view or closes the panel during the wait, nothing is focused.
void ProfilePanel::focusLater(ui::Element element) {
  std::uint64_t generation = m_generation;
  after(kFocusDelayMs, [this, element, generation]() mutable {
    if (m_open && generation == m_generation && element.isConnected()) element.focus();
  });
}

// Replaces the current view, even with one of the same name, which is how "summary" and "muted"
// are refreshed. The name must be a key of kTitles, since at throws for an unknown one. A new view
// needs a title there and a build line below.
void ProfilePanel::show(std::string view) {
  ++m_generation;
  // The dialog and the editor belong to the view being left. The editor sits in the view region's
  // root, so it is destroyed before that root is replaced.
  m_muteDialog.reset();
  m_editor.reset();
  m_view = std::move(view);
  m_panel.setAttr("data-view", m_view);
  bool editor = m_view == "editor";
  static const std::map<std::string, std::string> kTitles = {
      {"summary", "Settings"},         {"editor", "Your profile"},  {"preferences", "Preferences"},
      {"privacy", "Privacy & safety"}, {"muted", "Muted people"},   {"blocked", "Blocked people"},
      {"account", "Account"},          {"delete", "Delete account"}};
  m_viewRegion.replace([&] {
    ui::Element content =
        m_viewRegion.el("div", {{"class", "profile-panel__view"}}, {header(kTitles.at(m_view), m_view != "summary")});
    if (m_view == "summary") buildSummary(m_viewRegion, content);
    if (m_view == "preferences") buildPreferences(m_viewRegion, content);
    if (m_view == "privacy") buildPrivacy(m_viewRegion, content);
    if (m_view == "muted") buildMuted(m_viewRegion, content);
    if (m_view == "blocked") buildBlocked(m_viewRegion, content);
    if (m_view == "account") buildAccount(m_viewRegion, content);
    if (m_view == "delete") buildDelete(m_viewRegion, content);
    return content;
  });
  // The root has no parent the first time and after close has reset the region; it is then put
  // into the panel. In a change between views it may already be in place.
  if (!m_viewRegion.root().parent()) m_viewRegion.mount(m_content);
  // Has to wait until the view is mounted, because the editor mounts itself inside the view
  // region's root.
  if (editor) openEditor();
  // The class is removed now and added in the next frame, because removing and adding it in one go
  // would give the browser no change to animate. Users who ask for reduced motion skip this.
  if (!m_services.platform.page.matchesMedia(kReducedMotionQuery)) {
    m_content.removeClass("profile-panel__content--entering");
    nextFrame([this](double) { m_content.addClass("profile-panel__content--entering"); });
  }
}

// Puts the editor under the header that show has just built. It gets m_ownLinks by reference, so
// links already loaded are still there when a later visit creates a new editor.
void ProfilePanel::openEditor() {
  ProfileEditor::Services services{m_services.platform, m_services.api, m_services.auth, m_services.profiles};
  m_editor = std::make_unique<ProfileEditor>(
      services, m_identity, m_ownLinks, [this] { show("summary"); },
      [this](const LocalIdentity& saved) {
        // Stored before the chip is redrawn, since drawChip reads m_identity. The owner is told
        // last, when the panel already shows the new identity.
        m_identity = saved;
        drawChip();
        if (m_identityChanged) m_identityChanged(saved);
      });
  m_editor->mount(m_viewRegion.root());
  // The editor rebuilds itself when its links arrive: focus whatever name field it has then.
  std::uint64_t generation = m_generation;
  // Asks the editor for its name field after the wait and not before: an element taken now could
  // be one that a rebuild has since replaced, and focusing it would do nothing.
  after(kFocusDelayMs, [this, generation] {
    if (m_open && generation == m_generation && m_editor) m_editor->nameInput().focus();
  });
}

// Each entry pairs a label with the name of the view it opens, so the second string must be one
// that show knows.
ui::Element ProfilePanel::sectionMenu(ui::Region& v, std::string_view label,
                                      std::initializer_list<std::pair<const char*, const char*>> entries) {
  ui::Element menu = v.el("nav", {{"class", "profile-panel__menu"}, {"aria-label", label}});
  for (auto [entry, target] : entries) {
    menu.append(
        v.el("button",
             {{"type", "button"},
              {"class", "profile-panel__edit"},
              {"onclick", [this, target = std::string(target)] { show(target); }}},
             {v.el("b", {{"class", "profile-panel__edit-copy"}}, {entry}), v.icon(people_glyphs::kChevronRight)}));
  }
  return menu;
}

// Draws the user's identity from m_identity, then the menu of sections and the footer. Saved edits
// appear here because the editor's save callback updates m_identity before the summary is built
// again.
void ProfilePanel::buildSummary(ui::Region& v, ui::Element content) {
  Platform& platform = m_services.platform;
  ui::Element heading = v.el("div", {{"class", "profile-panel__heading"}},
                             {v.el("h3", {{"class", "profile-panel__name"}}, {m_identity.name})});
  if (m_identity.origin && !m_identity.origin->empty()) {
    // The flag address takes the code in lower case and the region lookup takes it in upper case.
    // For "de", the lookup is made with "DE", and "DE" itself is used as the country if no name is
    // found.
    std::string code = text::asciiLower(*m_identity.origin);
    std::string country = platform.intl.regionName(upper(code)).value_or(upper(code));
    heading.append(v.el("span",
                        {{"class", "profile-panel__origin"}, {"role", "group"}, {"aria-label", "From " + country}},
                        {v.el("img", {{"class", "profile-panel__flag"}, {"src", flagUrl(code)}, {"alt", ""}})}));
  }
  // Worked out once for each build, so the time shown stays still until the summary is drawn
  // again.
  std::string time = formatLocalTime(platform.intl, platform.clock, localTimeZone(platform.intl)).value_or("");
  // A place that is absent or empty counts as no city. With the city "Oslo" the text reads "Oslo ·
  // " and then the time, next to a pin; without one it is the time alone.
  bool city = m_identity.place && !m_identity.place->empty();
  ui::Element meta = v.el(
      "p", {{"class", "profile-panel__meta"}},
      {v.el("span",
            {{"class", "profile-panel__meta-item"},
             {"aria-label", city ? "Based in " + *m_identity.place + ", local time " + time : "Local time " + time}},
            {city ? v.icon(people_glyphs::kPin, "0 0 24 24", "profile-panel__meta-pin") : ui::Element(),
             city ? *m_identity.place + " · " + time : time})});
  content.append(v.el("div", {{"class", "profile-panel__identity"}},
                      {smallFace(v, platform.intl, "profile-panel__avatar", m_identity.name, m_identity.avatarUrl),
                       v.el("div", {{"class", "profile-panel__identity-copy"}}, {heading, meta})}));
  content.append(sectionMenu(v, "Settings sections",
                             {{"Your profile", "editor"},
                              {"Preferences", "preferences"},
                              {"Privacy & safety", "privacy"},
                              {"Account", "account"}}));
  content.append(footer(v));
}

void ProfilePanel::buildPreferences(ui::Region& v, ui::Element content) {
  // Read from storage on each build and used just for the first drawing of the switches. The click
  // handlers read it again.
  social::RoomActivity activity = social::readRoomActivity(m_services.platform.storage);
  ui::Element toggles =
      v.el("div", {{"class", "profile-panel__toggles"}, {"role", "group"}, {"aria-label", "What appears in the room"}});
  // The flag says which field a row controls: true for speech, false for reactions.
  for (auto [label, speech] : {std::pair{"Speech bubbles", true}, std::pair{"Reactions", false}}) {
    bool on = speech ? activity.speech : activity.reactions;
    ui::Element toggle =
        v.el("button",
             {{"type", "button"},
              {"class", "profile-panel__toggle"},
              {"role", "switch"},
              {"aria-checked", on ? "true" : "false"}},
             {v.el("span", {}, {label}), v.el("span", {{"class", "profile-panel__switch"}, {"aria-hidden", "true"}},
                                              {v.el("span", {{"class", "profile-panel__knob"}})})});
    v.listen(toggle, "click", [this, toggle, speech = speech](DomEvent&) mutable {
      // Reads both settings afresh, because the whole record is written back. Using the values
      // from build time would undo a change made to the other switch since then.
      social::RoomActivity now = social::readRoomActivity(m_services.platform.storage);
      // A reference into the local record, so flipping it also changes what is written on the line
      // below.
      bool& value = speech ? now.speech : now.reactions;
      value = !value;
      social::writeRoomActivity(m_services.platform.storage, now);  // the room hears it at once
      toggle.setAttr("aria-checked", value ? "true" : "false");
    });
    toggles.append(toggle);
  }
  content.append(v.el("h3", {{"class", "profile-panel__section-title"}}, {"In the room"}));
  content.append(toggles);
  content.append(
      v.el("p", {{"class", "profile-panel__note"}}, {"Messages and reactions still appear in Conversations."}));
}

// Returns the name of the policy to show as chosen. It is compared with the values of the radio
// buttons in buildPrivacy, so the two must use the same strings. Without an account, no account
// policy is passed and the result rests on storage.
std::string ProfilePanel::requestPolicy() const {
  const Account* account = m_services.auth.account();
  return std::string(social::requestPolicyName(social::shownRequestPolicy(
      account ? account->conversationRequestPolicy : std::nullopt, m_services.platform.storage)));
}

void ProfilePanel::buildPrivacy(ui::Region& v, ui::Element content) {
  // Public history.
  ui::Element history = v.el("button",
                             {{"type", "button"},
                              {"class", "profile-panel__toggle"},
                              {"role", "switch"},
                              {"aria-checked", m_historyVisible.value_or(true) ? "true" : "false"}},
                             {v.el("span", {{"class", "profile-panel__toggle-copy"}},
                                   {v.el("b", {}, {"Show my place history"}),
                                    v.el("span", {}, {"Days here and days shared with the person viewing it."})}),
                              v.el("span", {{"class", "profile-panel__switch"}, {"aria-hidden", "true"}},
                                   {v.el("span", {{"class", "profile-panel__knob"}})})});
  // Draws the switch and sets whether it can be pressed. It holds a handle to this view's button,
  // so late answers check the generation before calling it.
  auto setShown = [history](bool visible, bool enabled) mutable {
    history.setAttr("aria-checked", visible ? "true" : "false");
    if (enabled) {
      history.removeAttr("disabled");
    } else {
      history.setAttr("disabled", "");
    }
  };
  std::uint64_t generation = m_generation;
  // The setting is not known yet, so the switch is drawn on but disabled until the profile
  // arrives. The value is then kept in the panel, and later visits to this view do not load it
  // again.
  if (!m_historyVisible) {
    setShown(true, false);
    // The signed-in account's id comes first; the local identity's id is used when there is no
    // account.
    std::string ownId = m_services.auth.account() ? m_services.auth.account()->id : m_identity.id;
    m_services.profiles.get(
        ownId, [this, generation, setShown, alive = m_liveness.token()](Result<PublicProfile> profile) mutable {
          if (!alive.isAlive()) return;
          // Stored before the view is checked, so an answer that comes after the user has moved on
          // still counts for the next visit. If the load fails, the setting is taken as visible.
          m_historyVisible = profile.ok() ? profile->history.visible : true;
          if (m_open && generation == m_generation) setShown(*m_historyVisible, true);
        });
  }
  // Shows the new state at once and disables the switch until the answer comes, so a second press
  // cannot overlap the first. Switching off from true shows false straight away; if the request
  // fails, previous puts true back.
  v.listen(history, "click", [this, setShown, generation](DomEvent&) mutable {
    if (!m_historyVisible) return;
    bool previous = *m_historyVisible;
    m_historyVisible = !previous;
    setShown(*m_historyVisible, false);
    m_services.profiles.setHistoryVisible(*m_historyVisible, [this, previous, setShown, generation,
                                                              alive = m_liveness.token()](Result<bool> stored) mutable {
      if (!alive.isAlive()) return;
      // The value the service reports wins over the one asked for. It is stored even if this view
      // has been left.
      m_historyVisible = stored.ok() ? stored.value() : previous;
      if (m_open && generation == m_generation) setShown(*m_historyVisible, true);
    });
  });
  content.append(v.el("h3", {{"class", "profile-panel__section-title"}}, {"Public profile"}));
  content.append(history);

  // New private conversations.
  ui::Element choices =
      v.el("div",
           {{"class", "profile-panel__choices"}, {"role", "radiogroup"}, {"aria-label", "New private conversations"}});
  std::vector<std::pair<ui::Element, std::string>> buttons;
  for (auto [label, value, detail] :
       {std::tuple{"Allow requests from people sharing a place with me", "sharing-a-place", ""},
        std::tuple{"Don't allow new requests", "nobody", "You can still send requests yourself."}}) {
    ui::Element copy = v.el("span", {{"class", "profile-panel__choice-copy"}}, {v.el("b", {}, {label})});
    // The detail is a C string, so this tests its first character: an empty one adds no second
    // line.
    if (*detail) copy.append(v.el("span", {}, {detail}));
    ui::Element button = v.el("button", {{"type", "button"}, {"class", "profile-panel__choice"}, {"role", "radio"}},
                              {v.el("span", {{"class", "profile-panel__choice-mark"}, {"aria-hidden", "true"}}), copy});
    buttons.emplace_back(button, value);
    choices.append(button);
  }
  // Checks the button whose value equals the policy and unchecks the others. The lambda holds its
  // own copy of the list, so it still works in click handlers after this method has returned.
  auto draw = [buttons](const std::string& policy) mutable {
    for (auto& [button, value] : buttons) button.setAttr("aria-checked", value == policy ? "true" : "false");
  };
  draw(requestPolicy());
  for (auto& [button, value] : buttons) {
    // Marks the choice at once and does not wait for the change to be stored. The value is copied
    // into the handler because the list it comes from is local to this method.
    v.listen(button, "click", [this, draw, value = value](DomEvent&) mutable {
      draw(value);
      if (auto policy = social::parseRequestPolicy(value))
        social::chooseRequestPolicy(*policy, m_services.platform.storage, m_conversations);
    });
  }
  content.append(v.el("h3", {{"class", "profile-panel__section-title"}}, {"New private conversations"}));
  content.append(choices);

  content.append(v.el("h3", {{"class", "profile-panel__section-title"}}, {"Muted & blocked"}));
  content.append(
      sectionMenu(v, "Muted and blocked people", {{"Muted people", "muted"}, {"Blocked people", "blocked"}}));
}

// Shows a loading line, then replaces it with an error, a note that the list is empty, or one row
// per person. The footer is added right away and does not wait for the answer.
void ProfilePanel::buildMuted(ui::Region& v, ui::Element content) {
  ui::Element list =
      v.el("div", {{"class", "profile-panel__list"}}, {v.el("p", {{"class", "profile-panel__loading"}}, {"Loading…"})});
  content.append(list);
  content.append(footer(v));
  std::uint64_t generation = m_generation;
  m_services.mutes.load(
      true, [this, generation, list, alive = m_liveness.token()](Result<PersonalMutes::Mutes> mutes) mutable {
        // If the panel was closed or another view shown in the meantime, the list element belongs
        // to a view that has been replaced, so the answer is dropped.
        if (!alive.isAlive() || !m_open || generation != m_generation) return;
        ui::Region& v = m_viewRegion;
        list.setText("");
        if (!mutes) {
          list.append(v.el("p", {{"class", "profile-panel__error"}}, {"Could not load muted people."}));
          return;
        }
        if (mutes->empty()) {
          list.append(v.el("p", {{"class", "profile-panel__empty"}}, {"Nobody is muted."}));
          return;
        }
        ui::Element rows = v.el("ul", {{"class", "profile-panel__blocked-list"}});
        for (const PersonalMute& mute : *mutes) {
          // With both flags set, both are named; otherwise reactions decides. A mute of reactions
          // alone that hides in the conversation reads "Reactions · Hidden in room conversation".
          std::string what = mute.reactions && mute.roomMessages ? "Reactions and speech bubbles"
                             : mute.reactions                    ? "Reactions"
                                                                 : "Speech bubbles";
          what += mute.hideFromRoomConversation ? " · Hidden in room conversation" : " · Kept in room conversation";
          SafetyPerson person{mute.id, mute.name};
          rows.append(v.el("li", {{"class", "profile-panel__blocked-person"}},
                           {v.el("span", {{"class", "profile-panel__muted-copy"}},
                                 {v.el("b", {}, {mute.name}), v.el("span", {}, {what})}),
                            v.el("button",
                                 {{"type", "button"},
                                  {"class", "profile-panel__unblock"},
                                  {"onclick",
                                   [this, person] {
                                     // The dialog's result is ignored here, because closing it
                                     // reloads the whole list. The person is captured by value
                                     // since the loaded list is gone by the time of the click.
                                     m_muteDialog = std::make_unique<MuteDialog>(
                                         m_services.platform, m_services.readiness, m_services.mutes,
                                         m_services.platform.dom.body(), person, [](std::optional<PersonalMute>) {});
                                     m_muteDialog->onClosed([this, alive = m_liveness.token()] {
                                       if (!alive.isAlive()) return;
                                       // The dialog has closed itself; it is destroyed on the next task.
                                       m_services.platform.scheduler.postTask([this, alive] {
                                         // Checked again because the panel may have been closed or
                                         // moved to another view before this task runs. Showing
                                         // "muted" again drops the dialog and loads the list
                                         // afresh, with any edit in it.
                                         if (!alive.isAlive() || !m_open || m_view != "muted") return;
                                         show("muted");
                                       });
                                     });
                                   }}},
                                 {"Edit"})}));
        }
        list.append(rows);
      });
}

void ProfilePanel::buildBlocked(ui::Region& v, ui::Element content) {
  ui::Element list =
      v.el("div", {{"class", "profile-panel__list"}}, {v.el("p", {{"class", "profile-panel__loading"}}, {"Loading…"})});
  content.append(list);
  content.append(footer(v));
  std::uint64_t generation = m_generation;
  m_services.api.blocks([this, generation, list, alive = m_liveness.token()](Result<Json> body) mutable {
    if (!alive.isAlive() || !m_open || generation != m_generation) return;
    ui::Region& v = m_viewRegion;
    list.setText("");
    // A failed request and a body without the field both give null, and so share one error message
    // with a field that is not an array.
    const Json* blocks = body ? jf::member(*body, "blocks") : nullptr;
    if (!blocks || !blocks->is_array()) {
      list.append(v.el("p", {{"class", "profile-panel__error"}}, {"Could not load blocked people."}));
      return;
    }
    std::vector<std::pair<std::string, std::string>> people;
    for (const Json& entry : *blocks) {
      auto id = jf::text(entry, "id");
      auto name = jf::text(entry, "name");
      // An entry without an id or a name, or whose id is not an account id, is left out, and the
      // rest of the list is still shown.
      if (id && name && isAccountId(*id)) people.emplace_back(*id, *name);
    }
    if (people.empty()) {
      list.append(v.el("p", {{"class", "profile-panel__empty"}}, {"Nobody is blocked."}));
      return;
    }
    ui::Element rows = v.el("ul", {{"class", "profile-panel__blocked-list"}});
    for (const auto& [id, name] : people) {
      ui::Element row = v.el("li", {{"class", "profile-panel__blocked-person"}},
                             {v.el("span", {{"class", "profile-panel__muted-copy"}}, {v.el("b", {}, {name})})});
      ui::Element button = v.el("button", {{"type", "button"}, {"class", "profile-panel__unblock"}}, {"Unblock"});
      // The id is copied into the handler because the list of people ends with this callback, long
      // before a click.
      v.listen(button, "click", [this, row, button, id = id, generation](DomEvent&) mutable {
        // Disabled while the request runs, so a second press cannot send it twice. On failure the
        // button is enabled again as "Try again".
        button.setText("Unblocking…").setAttr("disabled", "");
        m_services.api.unblock(
            id, [this, row, button, generation, alive = m_liveness.token()](Result<Json> answer) mutable {
              // The request itself is not cancelled by leaving the view; just the drawing of its
              // result is skipped.
              if (!alive.isAlive() || !m_open || generation != m_generation) return;
              if (!answer) {
                button.setText("Try again").removeAttr("disabled");
                return;
              }
              row.remove();
            });
      });
      row.append(button);
      rows.append(row);
    }
    list.append(rows);
  });
}

// This button deletes nothing: it opens the "delete" view, where the user must type a
// confirmation.
void ProfilePanel::buildAccount(ui::Region& v, ui::Element content) {
  content.append(v.el("nav", {{"class", "profile-panel__menu"}, {"aria-label", "Account actions"}},
                      {v.el("button",
                            {{"type", "button"},
                             {"class", "profile-panel__edit profile-panel__edit--danger"},
                             {"onclick", [this] { show("delete"); }}},
                            {v.el("b", {{"class", "profile-panel__edit-copy"}}, {"Delete account"}),
                             v.icon(people_glyphs::kChevronRight)})}));
}

// Deletes the account after the user has typed DELETE. The match is exact, so "delete" or "DELETE
// " with a space leaves the button disabled.
void ProfilePanel::buildDelete(ui::Region& v, ui::Element content) {
  ui::Element input = v.el("input", {{"type", "text"},
                                     {"class", "profile-panel__input profile-panel__delete-confirmation"},
                                     {"aria-label", "Type DELETE to confirm"},
                                     {"autocomplete", "off"},
                                     {"spellcheck", "false"},
                                     {"autocapitalize", "characters"}});
  ui::Element error = v.el("p", {{"class", "profile-panel__error"}, {"role", "alert"}});
  ui::Element confirm = v.el(
      "button", {{"type", "button"}, {"class", "profile-panel__save profile-panel__save--danger"}, {"disabled", true}},
      {"Delete account"});
  v.listen(input, "input", [input, confirm](DomEvent&) mutable {
    if (input.value() == "DELETE") {
      confirm.removeAttr("disabled");
    } else {
      confirm.setAttr("disabled", "");
    }
  });
  std::uint64_t generation = m_generation;
  v.listen(confirm, "click", [this, input, confirm, error, generation](DomEvent&) mutable {
    // Tests the text again at the moment of the click, so the request does not depend on the
    // button's state alone.
    if (input.value() != "DELETE") return;
    confirm.setText("Deleting…").setAttr("disabled", "");
    error.setText("");
    m_services.api.deleteAccount(
        [this, input, confirm, error, generation, alive = m_liveness.token()](Result<Json> answer) mutable {
          // Past this check, success and failure differ. A failure is shown only if this view is
          // still open, while a success goes on to the reload even if the panel was closed,
          // because the account no longer exists.
          if (!alive.isAlive()) return;
          if (!answer) {
            if (!m_open || generation != m_generation) return;
            confirm.setText("Delete account");
            // The field stays editable during the request, so the button comes back only if the
            // text still matches.
            if (input.value() == "DELETE") confirm.removeAttr("disabled");
            error.setText("Could not delete the account. Check your connection.");
            return;
          }
          // The session is already forgotten by the client.
          m_services.platform.storage.remove(kIdentityKey);
          // Comes after the stored identity is removed, so that the page starts again without it.
          // The reload also clears what the running page still holds in memory about the account.
          m_services.platform.page.reload();
        });
  });
  content.append(v.el("label", {{"class", "profile-panel__field profile-panel__delete-field"}},
                      {v.el("span", {{"class", "profile-panel__label"}}, {"Type DELETE to confirm"}), input}));
  content.append(error);
  content.append(
      v.el("div", {{"class", "profile-panel__actions"}},
           {v.el("button",
                 {{"type", "button"}, {"class", "profile-panel__cancel"}, {"onclick", [this] { show("account"); }}},
                 {"Cancel"}),
            confirm}));
  // The content is not in the document yet while show is building it, so the field cannot take
  // focus now.
  focusLater(input);
}

}  // namespace lanternby
