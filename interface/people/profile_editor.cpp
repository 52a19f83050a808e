/*
 * Lets the user edit their own name, photo, places and links, and saves them. The edits live in
 * m_draft, m_links and the composer's members, not in the elements: a change of structure reads
 * the inputs into the draft, builds the whole tree anew and then sets the focus that buildLinks()
 * asked for. The links come from a borrowed OwnLinks, whose load may end at any time, and are
 * written back only if they were loaded when the save began. A save runs in steps, a new photo
 * first, then the profile fields, then the links, and a failure in any step ends in saveFailed().
 */
#include "profile_editor.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "interface/people/avatar_photo.h"
#include "interface/people/country_options.h"
#include "interface/people/link_handles.h"
#include "interface/people/people_glyphs.h"
#include "interface/people/provider_glyph.h"
#include "interface/people/small_face.h"

namespace lanternby {

namespace {

// Both limits reach the inputs as maxlength, which counts UTF-16 units, so a character outside the
// basic plane uses up two.
constexpr std::size_t kNameMax = 80;
constexpr std::size_t kPlaceMax = 80;

// Trimmed before it is measured, so blanks around a single letter do not carry it past the minimum
// of two code points in save().
std::string tidyName(std::string_view value) { return text::collapseWhiteSpace(text::codePoints(text::trim(value))); }

std::optional<std::string> present(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

// Reports through onLoaded on success and on failure alike. With no editor open onLoaded is empty,
// but the result is still kept, so the next editor finds it. A failure leaves the links held
// before as they were.
void OwnLinks::load(ProfilesApi& profiles, const std::string& ownId) {
  state = State::Loading;
  profiles.get(ownId, [this, alive = m_liveness.token()](Result<PublicProfile> profile) {
    if (!alive.isAlive()) return;
    if (profile.ok()) {
      links = profile->links;
      state = State::Loaded;
    } else {
      state = State::Unavailable;
    }
    if (onLoaded) onLoaded();
  });
}

ProfileEditor::ProfileEditor(Services services, const LocalIdentity& identity, OwnLinks& links,
                             std::function<void()> onBack, std::function<void(const LocalIdentity&)> onSaved)
    : Region(services.platform),
      m_services(services),
      m_identity(identity),
      m_ownLinks(links),
      m_onBack(std::move(onBack)),
      m_onSaved(std::move(onSaved)) {
  m_draft = Draft{identity.name, identity.avatarUrl, identity.place, identity.origin};
  if (m_ownLinks.state == OwnLinks::State::Loaded) m_links = m_ownLinks.links;
  // Set before the load below starts, so that its answer finds this editor. If an earlier load is
  // still running, no second one is sent and that answer arrives here too; after a failed one the
  // user has to press "Try again".
  m_ownLinks.onLoaded = [this] { linksLoaded(); };
  if (m_ownLinks.state == OwnLinks::State::NotLoaded) {
    std::string ownId = m_services.auth.account() ? m_services.auth.account()->id : identity.id;
    m_ownLinks.load(m_services.profiles, ownId);
  }
  setRoot(build());
}

// The callback holds a plain pointer to this editor, and a load may still be running in the
// OwnLinks it borrowed.
ProfileEditor::~ProfileEditor() { m_ownLinks.onLoaded = nullptr; }

void ProfileEditor::linksLoaded() {
  if (m_saving) {
    m_loadEndedDuringSave = true;  // applied once the save has ended
    return;
  }
  // Links cannot be edited until they are loaded, so this copy overwrites none of the user's work.
  if (m_ownLinks.state == OwnLinks::State::Loaded) m_links = m_ownLinks.links;
  rebuild();
}

// Must run before the tree is built anew, because build() fills the new inputs from the draft. The
// name is kept just as typed, so that a rebuild does not alter it under the user's hands; save()
// tidies it. The composer's text is not read here, as composerInput() stores it at each input
// event. Before the first build the handles are empty and nothing is read.
void ProfileEditor::readInputs() {
  if (m_name) m_draft.name = m_name.value();
  if (m_city) m_draft.place = present(text::trim(m_city.value()));
  if (m_country) m_draft.origin = present(text::asciiLower(text::trim(m_country.value())));
}

// The focus comes last: an element can only take it once it is in the document.
void ProfileEditor::rebuild() {
  readInputs();
  replace([this] { return build(); });
  applyFocus();
}

void ProfileEditor::applyFocus() {
  // Taking the target out makes the request count once, so a later rebuild does not move the focus
  // by itself.
  ui::Element target = std::exchange(m_focusAfter, {});
  if (target && target.isConnected()) target.focus();
}

// Assigns the element members anew, so a handle kept from before a rebuild no longer belongs to
// what is shown. What must survive a rebuild, such as error texts and the saving state, has to be
// in a member that is read here.
ui::Element ProfileEditor::build() {
  Platform& platform = m_services.platform;
  m_preview = el("span", {{"class", "profile-panel__photo-preview"}},
                 {smallFace(*this, platform.intl, "profile-panel__avatar profile-panel__avatar--edit", m_draft.name,
                            m_draft.avatarUrl)});
  m_fileInput = el("input", {{"type", "file"},
                             {"class", "profile-panel__photo-input"},
                             {"accept", "image/png,image/jpeg,image/webp"},
                             {"hidden", true},
                             {"onchange", [this] { choosePhoto(); }}});
  ui::Element pick = el("label", {{"class", "profile-panel__photo-pick"}},
                        {icon(people_glyphs::kCamera), el("span", {}, {"Change photo"}), m_fileInput});
  ui::Element photoRow = el("div", {{"class", "profile-panel__photo-row"}}, {m_preview, pick});

  m_name = el("input", {{"type", "text"},
                        {"class", "profile-panel__input"},
                        {"maxlength", std::to_string(kNameMax)},
                        {"autocomplete", "name"},
                        {"aria-label", "Display name"}});
  m_name.setValue(m_draft.name);
  m_city = el("input", {{"type", "text"},
                        {"class", "profile-panel__input"},
                        {"maxlength", std::to_string(kPlaceMax)},
                        {"autocomplete", "address-level2"},
                        {"placeholder", "City or region"},
                        {"aria-label", "Where you are now"}});
  m_city.setValue(m_draft.place.value_or(""));
  m_country =
      el("select", {{"class", "profile-panel__input profile-panel__select"}, {"aria-label", "Where you’re from"}},
         {el("option", {{"value", ""}}, {"Choose a country"})});
  for (const CountryOption& country : countryOptions(platform.intl))
    m_country.append(el("option", {{"value", country.code}}, {country.name}));
  // Set after the options are appended, since a select can only take a value that one of its
  // options has.
  m_country.setValue(m_draft.origin.value_or(""));

  auto field = [this](std::string_view label, ui::Element control, bool optional) {
    return el("label", {{"class", "profile-panel__field"}},
              {el("span", {{"class", "profile-panel__label"}},
                  {std::string(label),
                   optional ? el("span", {{"class", "profile-panel__optional"}}, {"optional"}) : ui::Element()}),
               control});
  };
  // Present even while empty, so that save() and choosePhoto() can put a text into it without a
  // rebuild.
  m_errorLine = el("p", {{"class", "profile-panel__error"}, {"role", "alert"}}, {m_error});
  // Taken from the state, so that a rebuild in the middle of a save still shows a disabled
  // "Saving…".
  m_saveButton = el("button", {{"type", "button"}, {"class", "profile-panel__save"}, {"onclick", [this] { save(); }}},
                    {m_saving          ? "Saving…"
                     : m_error.empty() ? "Save changes"
                                       : "Try again"});
  if (m_saving) m_saveButton.setAttr("disabled", "");
  ui::Element actions = el("div", {{"class", "profile-panel__actions"}},
                           {el("button",
                               {{"type", "button"},
                                {"class", "profile-panel__cancel"},
                                {"onclick",
                                 [this] {
                                   auto back = m_onBack;  // the editor may be destroyed by it
                                   if (back) back();
                                 }}},
                               {"Cancel"}),
                            m_saveButton});
  ui::Element root = el("div", {{"class", "profile-panel__editor"}},
                        {photoRow, field("Display name", m_name, false), field("Where you are now", m_city, true),
                         field("Where you’re from", m_country, true), buildLinks(), m_errorLine, actions});
  return root;
}

// Leaves out a service that another link already uses, but not the one of the link being edited.
// With links to services A and B and B's link open, A is missing and B is offered; for a new link
// both are missing. "other" comes last and may be used repeatedly.
std::vector<std::string_view> ProfileEditor::offeredServices() const {
  std::vector<std::string_view> offered;
  for (const HandleService& service : handleServices()) {
    bool usedElsewhere = false;
    for (std::size_t i = 0; i < m_links.size(); ++i)
      if (m_links[i].provider == service.provider && (!m_editing || *m_editing != i)) usedElsewhere = true;
    if (!usedElsewhere) offered.push_back(service.provider);
  }
  offered.push_back("other");
  return offered;
}

ui::Element ProfileEditor::buildLinks() {
  // The composer's elements are not built in all states, and the tests for an empty handle further
  // on must not see those of the previous tree.
  m_composerInput = m_commit = m_linksErrorLine = m_prefix = m_choiceMark = {};
  switch (m_ownLinks.state) {
    case OwnLinks::State::NotLoaded:
    case OwnLinks::State::Loading:
      return el("section", {{"class", "profile-links profile-links--loading"}, {"aria-label", "Links"}},
                {el("span", {{"class", "profile-links__dot"}, {"aria-hidden", "true"}}),
                 el("span", {}, {"Loading your links…"})});
    case OwnLinks::State::Unavailable:
      return el("section", {{"class", "profile-links profile-links--unavailable"}, {"aria-label", "Links"}},
                {el("p", {{"class", "profile-links__title"}}, {"Links are unavailable right now"}),
                 el("p", {{"class", "profile-links__copy"}},
                    {"Your profile details can still be saved safely. Existing links will stay untouched."}),
                 el("button",
                    {{"type", "button"},
                     {"class", "profile-links__retry"},
                     {"onclick",
                      [this] {
                        readInputs();
                        std::string ownId = m_services.auth.account() ? m_services.auth.account()->id : m_identity.id;
                        // load() sets the state to Loading before it sends the request, so the
                        // rebuild after it can show the waiting text instead of this button.
                        m_ownLinks.load(m_services.profiles, ownId);
                        rebuild();
                      }}},
                    {"Try again"})});
    case OwnLinks::State::Loaded:
      break;
  }
  ui::Element row = el("div", {{"class", "profile-links__row"}});
  ui::Element focusTarget;
  // The handlers below hold the index, not the link. They stay right because whatever changes
  // m_links afterwards also rebuilds the row.
  for (std::size_t i = 0; i < m_links.size(); ++i) {
    const ProfileLink& link = m_links[i];
    const HandleService* service = handleService(link.provider);
    ui::Element body = el("button",
                          {{"type", "button"},
                           {"class", "profile-links__pill-body"},
                           {"aria-label", "Edit " + link.label},
                           {"title", "Edit — arrow keys reorder"},
                           {"onclick", [this, i] { openComposer(i); }},
                           {"onkeydown",
                            [this, i](DomEvent& event) {
                              if (event.key == "ArrowLeft" || event.key == "ArrowRight") {
                                event.preventDefault();
                                moveLink(i, event.key == "ArrowLeft" ? -1 : 1);
                              }
                            }}},
                          {el("span", {{"class", "profile-links__mark profile-links__mark--" + link.provider}},
                              {providerGlyph(*this, service ? link.provider : "website", "profile-links__glyph")}),
                           el("span", {{"class", "profile-links__pill-label"}}, {link.label})});
    if (m_focusPill && *m_focusPill == i) focusTarget = body;
    row.append(el("span", {{"class", "profile-links__pill"}, {"data-editing", m_editing == i ? "true" : "false"}},
                  {body, el("button",
                            {{"type", "button"},
                             {"class", "profile-links__pill-remove"},
                             {"aria-label", "Remove " + link.label},
                             {"title", "Remove"},
                             {"onclick", [this, i] { removeLink(i); }}},
                            {icon(people_glyphs::kCross)})}));
  }
  // An open composer takes the place of the button, and a full list has none; closeComposer() and
  // removeLink() choose their focus by the same limit.
  if (m_links.size() < kProfileLinksMax && m_composer == Composer::Closed) {
    ui::Element add = el(
        "button",
        {{"type", "button"}, {"class", "profile-links__add-link"}, {"onclick", [this] { openComposer(std::nullopt); }}},
        {"+ Add link"});
    if (m_focusAdd) focusTarget = add;
    row.append(add);
    if (m_links.empty()) row.append(el("span", {{"class", "profile-links__hint"}}, {"Where else to find you."}));
  }
  ui::Element composer =
      m_composer == Composer::Closed
          ? el("div", {{"class", "profile-links__composer"}, {"aria-live", "polite"}, {"data-state", "closed"}})
          : buildComposer();
  m_linksErrorLine = el("p", {{"class", "profile-links__error"}, {"role", "alert"}}, {m_linksError});
  ui::Element section =
      el("section", {{"class", "profile-links"}, {"aria-label", "Links"}},
         {el("div", {{"class", "profile-links__head"}},
             {el("h3", {}, {"Links"}), el("span", {{"class", "profile-panel__optional"}}, {"optional"})}),
          row, composer, m_linksErrorLine});
  // The composer's input wins over a pill or the add button. The requests are then cleared, so
  // they hold for this one build; they are set by the methods that call rebuild().
  if (m_focusComposer && m_composerInput) focusTarget = m_composerInput;
  m_focusAfter = focusTarget;  // focused once the new content is in the document
  m_focusPill.reset();
  m_focusComposer = m_focusAdd = false;
  return section;
}

// m_chosen is empty, "other" or the key of a handle service. handleService() gives nothing for the
// first two, so "other" is tested by name before the choice between a service's own texts and the
// general ones.
ui::Element ProfileEditor::buildComposer() {
  ui::Element chips = el("div", {{"class", "profile-links__chips"}, {"role", "group"}, {"aria-label", "Platforms"}});
  for (std::string_view provider : offeredServices()) {
    std::string key(provider);
    const HandleService* service = handleService(provider);
    chips.append(el("button",
                    {{"type", "button"},
                     {"class", "profile-links__chip"},
                     {"aria-pressed", m_chosen == key ? "true" : "false"},
                     {"onclick",
                      [this, key] {
                        readInputs();
                        // Pressing the chosen chip again takes the choice back. The typed text
                        // stays, as it is kept in m_composerText.
                        m_chosen = m_chosen == key ? "" : key;
                        m_linksError.clear();
                        m_invalid = false;
                        m_focusComposer = true;
                        rebuild();
                      }}},
                    {providerGlyph(*this, service ? key : "website", "profile-links__chip-glyph"),
                     el("span", {}, {service ? std::string(service->name) : std::string("Website")})}));
  }
  chips.append(el("button",
                  {{"type", "button"},
                   {"class", "profile-links__composer-cancel"},
                   {"aria-label", "Cancel link editing"},
                   {"title", "Cancel"},
                   {"onclick", [this] { closeComposer(true); }}},
                  {icon(people_glyphs::kCross)}));
  const HandleService* chosen = handleService(m_chosen);
  m_choiceMark = el("span", {{"class", "profile-links__choice-mark"}},
                    {providerGlyph(*this, chosen ? m_chosen : "website", "profile-links__glyph")});
  m_prefix = el("span", {{"class", "profile-links__prefix"}}, {chosen ? std::string(chosen->prefix) : std::string()});
  std::string placeholder = m_chosen == "other" ? "https://example.com"
                            : chosen            ? std::string(chosen->placeholder)
                                                : "Paste a link, or type a handle…";
  std::string label = m_chosen == "other" ? "Public profile or website URL"
                      : chosen            ? std::string(chosen->name) + " handle"
                                          : "Link value";
  m_composerInput =
      el("input", {{"type", m_chosen == "other" ? "url" : "text"},
                   {"class", ui::classes({"profile-links__input", {"profile-links__input--invalid", m_invalid}})},
                   {"placeholder", placeholder},
                   {"aria-label", label},
                   {"aria-invalid", m_invalid ? "true" : "false"},
                   {"oninput", [this] { composerInput(); }},
                   {"onkeydown", [this](DomEvent& event) {
                      // While an input method is composing, Enter accepts its text and must not
                      // commit the link.
                      if (event.isComposing) return;
                      if (event.key == "Enter") {
                        event.preventDefault();
                        commitLink();
                      } else if (event.key == "Escape") {
                        event.preventDefault();
                        // Keeps the key from the listener on the whole composer below, which would
                        // close it a second time. That listener serves the chips and buttons.
                        event.stopPropagation();
                        closeComposer(true);
                      }
                    }}});
  m_composerInput.setValue(m_composerText);
  m_commit =
      el("button", {{"type", "button"}, {"class", "profile-links__commit"}, {"onclick", [this] { commitLink(); }}},
         {m_composer == Composer::New ? "Add" : "Save"});
  if (text::trim(m_composerText).empty()) m_commit.setAttr("disabled", "");
  ui::Element composer =
      el("div", {{"class", "profile-links__composer"}, {"aria-live", "polite"}, {"data-state", "editing"}},
         {chips, el("div", {{"class", "profile-links__field"}}, {m_choiceMark, m_prefix, m_composerInput, m_commit})});
  listen(composer, "keydown", [this](DomEvent& event) {
    if (event.key != "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    closeComposer(true);
  });
  return composer;
}

// An index opens that link for editing, none starts a new one; text left in an open composer is
// dropped. A link of a handle service is shown as its handle, any other as its full address under
// "other".
void ProfileEditor::openComposer(std::optional<std::size_t> index) {
  readInputs();
  m_editing = index;
  m_composer = index ? Composer::Edit : Composer::New;
  m_linksError.clear();
  m_invalid = false;
  if (index) {
    const ProfileLink& link = m_links[*index];
    bool handle = handleService(link.provider) != nullptr;
    m_chosen = handle ? link.provider : "other";
    m_composerText = handle ? handleOfLink(link) : link.url;
  } else {
    m_chosen.clear();
    m_composerText.clear();
  }
  m_focusComposer = true;
  rebuild();
}

void ProfileEditor::closeComposer(bool restoreFocus) {
  readInputs();
  auto edited = m_editing;
  m_composer = Composer::Closed;
  m_editing.reset();
  m_composerText.clear();
  m_chosen.clear();
  m_invalid = false;
  // The focused element is about to vanish, so the focus goes to the edited link's pill or else to
  // the add button. When the list has just become full there is no such button, and the last pill,
  // the link just added, takes it.
  if (restoreFocus) {
    if (edited && *edited < m_links.size()) {
      m_focusPill = edited;
    } else if (m_links.size() < kProfileLinksMax) {
      m_focusAdd = true;
    } else if (!m_links.empty()) {
      m_focusPill = m_links.size() - 1;
    }
  }
  rebuild();
}

// Runs at each input event and changes the elements in place, because a rebuild would replace the
// input being typed in. Only a full link that changes the platform or the text leads to a rebuild.
void ProfileEditor::composerInput() {
  m_composerText = m_composerInput.value();
  m_linksError.clear();
  m_linksErrorLine.setText("");
  if (m_invalid) {
    m_invalid = false;
    m_composerInput.removeClass("profile-links__input--invalid").setAttr("aria-invalid", "false");
  }
  if (text::trim(m_composerText).empty()) {
    m_commit.setAttr("disabled", "");
  } else {
    m_commit.removeAttr("disabled");
  }
  // A view into m_composerText: it must not be used after that string is assigned below.
  std::string_view typed = text::trim(m_composerText);
  if (!text::startsWithIgnoringAsciiCase(typed, "https:")) return;
  auto link = recognizeLink(typed);
  if (!link) return;
  auto offered = offeredServices();
  // A pasted link of a free service becomes that service's chip and the bare handle. If another
  // link already uses the service, the full address stays as typed and "other" is chosen.
  bool offeredHandle =
      handleService(link->provider) && std::find(offered.begin(), offered.end(), link->provider) != offered.end();
  std::string chosen = offeredHandle ? link->provider : "other";
  std::string textNow = offeredHandle ? handleOfLink(*link) : m_composerText;
  // Without this, typing on in a recognized website address would rebuild at each key and throw
  // the caret to the end.
  if (chosen == m_chosen && textNow == m_composerText) return;
  m_chosen = chosen;
  m_composerText = textNow;
  m_focusComposer = true;
  // Rebuild without reading the input again: the text was just replaced.
  if (m_name) m_draft.name = m_name.value();
  if (m_city) m_draft.place = present(text::trim(m_city.value()));
  if (m_country) m_draft.origin = present(text::asciiLower(text::trim(m_country.value())));
  m_composerInput = {};
  replace([this] { return build(); });
  applyFocus();
  // The caret goes after the handle, where the user goes on typing.
  if (m_composerInput) {
    // Selections in the document count UTF-16 units, not bytes or code points.
    int end = static_cast<int>(text::utf16Length(m_composerText));
    m_services.platform.dom.setSelection(m_composerInput.id(), end, end);
  }
}

// With a handle service chosen the text is read as that service's handle; with "other", or with no
// choice and a text starting with "https:", it is read as a link. A bare handle without a platform
// is sent back with a message but not marked invalid, since the text itself may be right.
void ProfileEditor::commitLink() {
  readInputs();
  std::string_view typed = text::trim(m_composerText);
  if (typed.empty()) return;
  bool fullLink = text::startsWithIgnoringAsciiCase(typed, "https:");
  const HandleService* chosen = handleService(m_chosen);
  auto fail = [this](std::string message, bool invalid) {
    m_linksError = std::move(message);
    m_invalid = invalid;
    m_focusComposer = true;
    rebuild();
  };
  if (m_chosen.empty() && !fullLink) return fail("Pick a platform for this handle, or paste its full link.", false);
  std::optional<ProfileLink> link = chosen ? linkFromHandle(m_chosen, typed) : recognizeLink(typed);
  if (!link) {
    return fail(chosen
                    ? "Check this " + std::string(chosen->name) + " handle. You can also paste its full profile link."
                    : "Use a full public HTTPS link without a login, query, or fragment.",
                true);
  }
  // The link being edited is left out of the comparison, so saving it unchanged is not refused.
  for (std::size_t i = 0; i < m_links.size(); ++i)
    if (m_links[i].url == link->url && (!m_editing || *m_editing != i))
      return fail("That link is already here.", false);
  m_linksError.clear();
  m_invalid = false;
  if (m_editing) {
    m_links[*m_editing] = *link;
    return closeComposer(true);
  }
  m_links.push_back(*link);
  // While there is room the composer stays open, emptied and focused, for the next link.
  if (m_links.size() >= kProfileLinksMax) return closeComposer(true);
  m_chosen.clear();
  m_composerText.clear();
  m_focusComposer = true;
  rebuild();
}

// Closes the composer even if it was open for another link, because the later indexes move down by
// one and m_editing would point to the wrong link. The first pill takes the focus only if the list
// is still at its limit after the removal, when there is no add button.
void ProfileEditor::removeLink(std::size_t index) {
  if (index >= m_links.size()) return;
  readInputs();
  m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(index));
  m_composer = Composer::Closed;
  m_editing.reset();
  m_composerText.clear();
  m_chosen.clear();
  if (m_links.size() < kProfileLinksMax) {
    m_focusAdd = true;
  } else if (!m_links.empty()) {
    m_focusPill = 0;
  }
  rebuild();
}

// Swaps with the neighbour and stops at either end. m_editing follows its link: with link 1 open,
// moving 1 to the left makes it 0, and so does moving link 0 to the right. The focus goes with the
// moved pill, so the arrow key can be pressed repeatedly.
void ProfileEditor::moveLink(std::size_t index, int by) {
  std::size_t other = by < 0 ? index - 1 : index + 1;
  if ((by < 0 && index == 0) || other >= m_links.size()) return;
  readInputs();
  std::swap(m_links[index], m_links[other]);
  if (m_editing) m_editing = *m_editing == index ? other : *m_editing == other ? index : *m_editing;
  m_focusPill = other;
  rebuild();
}

// The picture is made ready later, perhaps after the editor has closed, hence the token. A failure
// keeps the photo chosen before and shows the error's code itself as the message; a success only
// changes the draft, and save() uploads it.
void ProfileEditor::choosePhoto() {
  avatarFromPhoto(m_services.platform, m_fileInput.id(), [this, alive = m_liveness.token()](Result<std::string> made) {
    if (!alive.isAlive()) return;
    if (!made) {
      m_error = made.error().code.empty() ? "That photo could not be used." : made.error().code;
      m_errorLine.setText(m_error);
      return;
    }
    m_draft.avatarUrl = made.value();
    m_error.clear();
    rebuild();
  });
}

void ProfileEditor::save() {
  if (m_saving) return;
  readInputs();
  std::string name = tidyName(m_draft.name);
  if (text::codePointCount(name) < 2) {
    m_error = "Add the name you would like people to see.";
    m_errorLine.setText(m_error);
    m_name.focus();
    return;
  }
  // Decided once for the whole save. If the links finish loading meanwhile, they are not part of
  // this attempt, and what the service holds stays as it is.
  bool withLinks = m_ownLinks.state == OwnLinks::State::Loaded;
  if (withLinks) {
    std::string problem;
    if (m_links.size() > kProfileLinksMax) problem = "Keep up to four links.";
    for (std::size_t i = 0; i < m_links.size() && problem.empty(); ++i)
      for (std::size_t j = i + 1; j < m_links.size(); ++j)
        if (m_links[i].url == m_links[j].url) problem = "Each link can appear once.";
    if (!problem.empty()) {
      m_linksError = problem;
      m_linksErrorLine.setText(problem);
      return;
    }
  }
  m_draft.name = name;
  // The input gets the tidied name as well, or the next readInputs() would put the raw text back
  // into the draft.
  m_name.setValue(name);
  m_saving = true;
  m_error.clear();
  m_errorLine.setText("");
  m_saveButton.setText("Saving…").setAttr("disabled", "");

  auto alive = m_liveness.token();
  // The steps are defined last to first, since each one captures the step that follows it. Going
  // back may destroy the editor, so m_saving is reset before and the callback is called from a
  // local copy.
  auto replaceLinks = [this, alive, withLinks] {
    if (!withLinks) {
      m_saving = false;
      auto back = m_onBack;
      if (back) back();
      return;
    }
    std::vector<std::string> urls;
    for (const ProfileLink& link : m_links) urls.push_back(link.url);
    m_services.profiles.replaceLinks(urls, [this, alive](Result<std::vector<ProfileLink>> stored) {
      if (!alive.isAlive()) return;
      if (!stored) return saveFailed();
      // The service's own list is kept, so an editor opened later starts from it without a load.
      m_ownLinks.links = stored.value();
      m_ownLinks.state = OwnLinks::State::Loaded;
      m_saving = false;
      auto back = m_onBack;
      if (back) back();
    });
  };
  auto storeProfile = [this, alive, replaceLinks] {
    Json fields = {{"displayName", m_draft.name}};
    if (m_draft.place) fields["city"] = *m_draft.place;
    if (m_draft.origin) fields["country"] = text::asciiLower(*m_draft.origin);
    m_services.api.profile(fields, [this, alive, replaceLinks](Result<Json> answer) {
      if (!alive.isAlive()) return;
      if (!answer) return saveFailed();
      const Account* account = m_services.auth.account();
      if (!account) return saveFailed();
      m_identity = identityFromAccount(*account, m_draft.name, account->isActive());
      // Replaces the uploaded picture's data with the address the account now has. If writing the
      // links then fails, a second attempt does not send the photo again.
      m_draft.avatarUrl = m_identity.avatarUrl;
      if (m_onSaved) m_onSaved(m_identity);
      // The callback just called may have closed the editor.
      if (!alive.isAlive()) return;
      replaceLinks();
    });
  };
  // A newly chosen photo is still a data address; one the account already has is not, and is
  // skipped. Going first, a refused photo stops the save before anything else is sent.
  if (m_draft.avatarUrl && m_draft.avatarUrl->starts_with("data:image/")) {
    m_services.api.avatar(*m_draft.avatarUrl, [this, alive, storeProfile](Result<Json> uploaded) {
      if (!alive.isAlive()) return;
      if (!uploaded) return saveFailed();
      storeProfile();
    });
  } else {
    storeProfile();
  }
}

// Steps that succeeded are not taken back; "Try again" runs the whole chain once more. If a load
// of the links ended during the save, its result is taken over now, and a rebuild shows them and
// the error together; the next attempt then includes the links. Otherwise the button and the error
// line are changed in place.
void ProfileEditor::saveFailed() {
  m_saving = false;
  m_error = kSaveFailedText;
  if (m_loadEndedDuringSave) {
    m_loadEndedDuringSave = false;
    if (m_ownLinks.state == OwnLinks::State::Loaded) m_links = m_ownLinks.links;
    rebuild();
    return;
  }
  m_saveButton.setText("Try again").removeAttr("disabled");
  m_errorLine.setText(m_error);
}

}  // namespace lanternby
