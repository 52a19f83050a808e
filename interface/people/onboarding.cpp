/*
 * Runs a first-run screen: an optional greeting, an illustration with cards that open, and three
 * steps that collect a name, a picture choice and a place. goTo rebuilds the step view each time,
 * so what must outlast a step is kept in m_draft, and the element handles are valid just for the
 * current step. The greeting ends through endGreeting, which calls arrive, which schedules a
 * preview of one card. finish hands the draft to m_complete and locks the screen; a failure
 * unlocks it with the draft intact.
 */
#include "onboarding.h"

#include "interface/core/host/drag_region.h"
#include "interface/core/host/host.h"
#include "interface/core/service/service_boundary.h"
#include "interface/core/vocabulary/asset_url.h"
#include "interface/core/vocabulary/identity.h"
#include "interface/core/vocabulary/local_time.h"
#include "common/text.h"
#include "interface/people/country_options.h"
#include "interface/people/example_people.h"
#include "interface/people/small_face.h"

namespace lanternby {

namespace {

constexpr char kReducedMotionQuery[] = "(prefers-reduced-motion: reduce)";
// goTo indexes this by step number, so the order has to match the values of kName, kPhoto and
// kPlace.
constexpr const char* kStepClasses[] = {"onboarding--name", "onboarding--photo", "onboarding--place"};

// Trimmed, inner white space collapsed.
std::string tidy(std::string_view value) { return text::collapseWhiteSpace(text::codePoints(text::trim(value))); }

std::optional<std::string> present(std::string value) {
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Seeds the draft from the identity, builds the screen around an empty m_body, then mounts it and
// shows the first step. With a greeting, arrive waits for endGreeting; without one it is called
// here at once.
Onboarding::Onboarding(Platform& platform, NodeId stage, const LocalIdentity& identity, OnboardingComplete complete)
    : Region(platform), m_platform(platform), m_complete(std::move(complete)), m_stepView(platform) {
  bool onboarded = isOnboarded(identity);
  // The name of an identity not yet onboarded is not taken over, while its picture, place and
  // origin are.
  if (onboarded) m_draft.name = identity.name;
  m_draft.avatarUrl = identity.avatarUrl;
  m_draft.place = identity.place;
  m_draft.origin = identity.origin;
  m_reducedMotion = platform.page.matchesMedia(kReducedMotionQuery);
  bool askedFor = platform.page.location().hasQueryParam("onboarding");
  // Someone already onboarded sees the greeting again if the address has the onboarding parameter;
  // reduced motion rules it out in both cases.
  m_welcoming = (!onboarded || askedFor) && !m_reducedMotion;

  ui::Element people =
      el("div", {{"class", "onboarding-people"}, {"role", "group"}, {"aria-label", "A glimpse of people in a place"}});
  for (std::size_t i = 0; i < kExamplePeople.size(); ++i) people.append(buildPerson(i));
  ui::Element world = el(
      "div", {{"class", "onboarding__world"}},
      {el("div", {{"class", "onboarding__world-image"}}), people, el("div", {{"class", "onboarding__world-glass"}})});
  ui::Element worldWrap = el("div", {{"class", "onboarding__world-wrap"}},
                             {world, el("p", {{"class", "onboarding__world-caption"}}, {"A quiet place is waiting."})});

  m_progressLabel = el("span", {{"class", "onboarding__progress-label"}});
  ui::Element progress = el("div", {{"class", "onboarding__progress"}}, {m_progressLabel});
  for (int i = 0; i < 3; ++i) {
    m_marks.push_back(el("span", {{"class", "onboarding__progress-mark"}}));
    progress.append(m_marks.back());
  }
  m_body = el("div", {{"class", "onboarding__body"}});
  ui::Element panel = el("section", {{"class", "onboarding__panel"}, {"aria-live", "polite"}}, {progress, m_body});
  ui::Element scene = el("div", {{"class", "onboarding__scene"}}, {worldWrap, panel});
  ui::Element brand = el("div", {{"class", "onboarding__brand"}},
                         {el("span", {{"class", "onboarding__brand-mark"}, {"aria-hidden", "true"}}),
                          el("span", {{"class", "onboarding__brand-name"}}, {"Lanternby"})});
  ui::Element screen =
      el("div", {{"class", ui::classes({"onboarding", {"onboarding--welcoming", m_welcoming}})}},
         {el("div", {{"class", "onboarding__aurora"}, {"aria-hidden", "true"}}),
          el("div", {{"class", "onboarding-welcome"}, {"aria-hidden", "true"}}, {"Welcome."}), brand, scene});
  for (ui::Element part : {screen, brand, scene}) markDragRegion(part);
  setRoot(screen);
  platform.dom.replaceChildren(stage, {});
  mount(adopt(stage));

  if (m_welcoming) {
    m_greetingTimer = after(kGreetingMs, [this] { endGreeting(); });
    // Captured at the document, so a press or key ends the greeting before the controls below
    // handle it, and even if they stop the event. Both listeners stay registered; later calls
    // return at once because m_welcoming is false.
    listen(kDocumentTarget, "pointerdown", [this](DomEvent&) { endGreeting(); }, {.capture = true});
    listen(kDocumentTarget, "keydown", [this](DomEvent&) { endGreeting(); }, {.capture = true});
  }
  // Runs after mount and after m_marks is filled: goTo sets classes on the root and on all three
  // marks.
  goTo(kName);
  if (!m_welcoming) arrive();
}

// Builds one figure with its card hidden and records the handles in m_people for openCard and
// closeCards. Position and scale go out as custom properties: x 33 becomes --person-x 33%, while
// scale is passed as it stands.
ui::Element Onboarding::buildPerson(std::size_t index) {
  const ExamplePerson& person = kExamplePeople[index];
  std::string id(person.id), name(person.name), place(person.place);
  std::string cardId = "onboarding-person-" + id;
  std::optional<std::string> time = formatLocalTime(m_platform.intl, m_platform.clock, person.zone);
  ui::Element placeLine =
      el("p",
         {{"class", "onboarding-person__place"},
          {"aria-label", time ? "Based in " + place + ", local time " + *time : "Based in " + place}},
         {el("span", {{"class", "onboarding-person__pin"}, {"aria-hidden", "true"}}),
          time ? place + " · " + *time : place});
  ui::Element card =
      el("div",
         {{"class", "onboarding-person__card onboarding-person__card--" + std::string(person.cardSide)},
          {"id", cardId},
          {"role", "tooltip"},
          {"hidden", true}},
         {el("div", {{"class", "onboarding-person__header"}},
             {el("span", {{"class", "onboarding-person__name"}}, {name}),
              el("span",
                 {{"class", "onboarding-person__origin"},
                  {"role", "group"},
                  {"aria-label", "From " + std::string(person.country)}},
                 {el("img", {{"class", "onboarding-person__flag"}, {"src", flagUrl(person.flag)}, {"alt", ""}})})}),
          el("p", {{"class", "onboarding-person__activity"}}, {std::string(person.activity)}),
          el("p", {{"class", "onboarding-person__duration"}}, {std::string(person.duration)}), placeLine});
  // Pointer and keyboard focus open the card alike. Leaving uses the delayed close, so moving
  // straight to another figure switches cards without closing in between.
  ui::Element avatar = el("button",
                          {{"type", "button"},
                           {"class", "onboarding-person__avatar"},
                           {"aria-label", "View " + name},
                           {"aria-controls", cardId},
                           {"aria-expanded", "false"},
                           {"onpointerenter", [this, id] { openCard(id); }},
                           {"onfocus", [this, id] { openCard(id); }},
                           {"onpointerleave", [this] { closeCardsSoon(); }},
                           {"onblur", [this] { closeCardsSoon(); }}},
                          {el("img", {{"src", assetUrl(person.picture)}, {"alt", ""}, {"draggable", "false"}})});
  ui::Element root = el("div", {{"class", "onboarding-person onboarding-person--" + id}},
                        {el("div", {{"class", "onboarding-person__avatar-scale"}}, {avatar}), card});
  root.setStyle("--person-x", std::string(person.x) + "%");
  root.setStyle("--person-y", std::string(person.y) + "%");
  root.setStyle("--person-scale", person.scale);
  m_people.push_back({person.id, root, avatar, card});
  return root;
}

// Opens one card and closes the others in a single pass, so at most one is open. Both timers are
// cancelled first: a pending close would otherwise shut the card just opened, and the preview
// gives way once a card has been opened.
void Onboarding::openCard(std::string_view id) {
  timers().cancel(m_closeTimer);
  timers().cancel(m_previewTimer);
  m_previewPending = false;
  m_openCard = std::string(id);
  for (Person& person : m_people) {
    bool open = person.id == id;
    person.root.setClass("onboarding-person--open", open);
    person.avatar.setAttr("aria-expanded", open ? "true" : "false");
    if (open) {
      person.card.removeAttr("hidden");
    } else {
      person.card.setAttr("hidden", "");
    }
  }
}

void Onboarding::closeCards() {
  m_openCard.reset();
  for (Person& person : m_people) {
    person.root.removeClass("onboarding-person--open");
    person.avatar.setAttr("aria-expanded", "false");
    person.card.setAttr("hidden", "");
  }
}

void Onboarding::closeCardsSoon() {
  timers().cancel(m_closeTimer);
  m_closeTimer = after(kCardCloseMs, [this] { closeCards(); });
}

// Reached from the timer, the two document listeners and goTo; m_welcoming lets just the first
// call through.
void Onboarding::endGreeting() {
  if (!m_welcoming) return;
  m_welcoming = false;
  timers().cancel(m_greetingTimer);
  root().removeClass("onboarding--welcoming");
  arrive();
  // goTo skipped focusing the name field during the greeting, so it is done here.
  if (m_step == kName && m_nameInput) m_nameInput.focus();
}

// m_arrived makes this a one-time step. The delay is chosen by motion preference, and the preview
// is dropped if a card opened before it ran out.
void Onboarding::arrive() {
  if (m_arrived) return;
  m_arrived = true;
  root().addClass("onboarding--arrived");
  m_previewPending = true;
  m_previewTimer = after(m_reducedMotion ? kPreviewDelayReducedMs : kPreviewDelayMs, [this] {
    if (!m_previewPending || m_openCard) return;
    m_previewPending = false;
    std::string previewed(kPreviewedPerson);
    openCard(previewed);
    // Set after openCard, because openCard cancels m_previewTimer. An openCard call by the user
    // cancels this timer as well, so a card they open, even the same one, is not shut by the
    // preview.
    m_previewTimer = after(kPreviewOpenMs, [this, previewed] {
      if (m_openCard == previewed) closeCards();
    });
  });
}

// Shows a step, or the current one again, which the photo step uses to redraw itself. Out-of-range
// numbers are clamped: -1 becomes 0 and 5 becomes 2. Calls during finish are ignored, so the step
// being submitted stays in place.
void Onboarding::goTo(int step) {
  if (m_finishing) return;
  // A pending focus holds a field of the step about to be replaced.
  timers().cancel(m_focusTimer);
  if (step > kName) endGreeting();
  m_step = std::clamp(step, 0, 2);
  // With m_step at 1, mark 0 is past, mark 1 current and mark 2 neither; the label below reads 2
  // of 3.
  for (int i = 0; i < 3; ++i) {
    root().setClass(kStepClasses[i], i == m_step);
    m_marks[i].setClass("onboarding__progress-mark--current", i == m_step);
    m_marks[i].setClass("onboarding__progress-mark--past", i < m_step);
  }
  m_progressLabel.setText(std::to_string(m_step + 1) + " of 3");
  // Taken off now and put back on the next frame, so that the class is newly added at each step
  // instead of simply staying on.
  m_body.removeClass("onboarding__body--arriving");
  nextFrame([this](double) { m_body.addClass("onboarding__body--arriving"); });
  // Cleared before the builder runs, which sets just the handles its step has. finish and
  // endGreeting test these to tell whether a field exists.
  m_nameInput = m_nameEntry = m_nameContinue = m_cityInput = m_countrySelect = m_stepError = {};
  m_stepView.replace([this] {
    switch (m_step) {
      case kName:
        return buildNameStep();
      case kPhoto:
        return buildPhotoStep();
      default:
        return buildPlaceStep();
    }
  });
  if (!m_stepView.root().parent()) m_stepView.mount(m_body);  // the first step
  if (m_step == kName && !m_welcoming) focusSoon(m_nameInput);
  if (m_step == kPlace) focusSoon(m_cityInput);
}

// The delayed call holds its own copy of the handle, so it does not depend on the member; goTo
// cancels the timer when the step changes.
void Onboarding::focusSoon(ui::Element field) {
  m_focusTimer = after(kStepFocusMs, [field]() mutable { field.focus(); });
}

ui::Element Onboarding::buildNameStep() {
  ui::Region& v = m_stepView;
  // Counts code points after tidying, so surrounding spaces do not help: one letter between spaces
  // counts 1 and fails, two letters pass.
  auto ready = [this] { return text::codePointCount(tidy(m_nameInput.value())) >= 2; };
  m_nameInput = v.el("input", {{"type", "text"},
                               {"class", "onboarding-name__input"},
                               {"maxlength", std::to_string(kNameMaxLength)},
                               {"autocomplete", "name"},
                               {"placeholder", "Your name"},
                               {"aria-label", "Your name"},
                               {"aria-describedby", "onboarding-name-error"},
                               {"value", m_draft.name},
                               {"oninput",
                                [this, ready] {
                                  // Typing clears the error once the name is long enough but does
                                  // not raise it; continueFromName does that.
                                  bool ok = ready();
                                  m_nameEntry.setClass("onboarding-name__entry--ready", ok);
                                  m_nameContinue.setAttr("aria-disabled", ok ? "false" : "true");
                                  if (ok) {
                                    m_nameContinue.removeAttr("disabled");
                                    m_stepError.setText("");
                                  } else {
                                    m_nameContinue.setAttr("disabled", "");
                                  }
                                }},
                               {"onkeydown", [this](DomEvent& event) {
                                  // Enter during composition confirms the input method's text, so
                                  // it must not submit.
                                  if (event.key != "Enter" || event.isComposing) return;
                                  event.preventDefault();
                                  continueFromName();
                                }}});
  // Sets the live value, which ready() reads on the next line to decide the button's first state.
  m_nameInput.setValue(m_draft.name);
  bool ok = ready();
  m_nameContinue = v.el("button",
                        {{"type", "button"},
                         {"class", "onboarding-name__continue"},
                         {"aria-label", "Continue"},
                         {"disabled", !ok},
                         {"onclick", [this] { continueFromName(); }}},
                        {"→"});
  m_nameEntry = v.el("div", {{"class", ui::classes({"onboarding-name__entry", {"onboarding-name__entry--ready", ok}})}},
                     {m_nameInput, m_nameContinue});
  m_stepError = v.el("p", {{"class", "onboarding-name__error"}, {"id", "onboarding-name-error"}, {"role", "alert"}});
  return v.el("div", {{"class", "onboarding-step onboarding-name"}},
              {v.el("h2", {{"class", "onboarding__title"}}, {"What should we call you?"}), m_nameEntry, m_stepError});
}

// Tests the length again because Enter in the field gets here even while the button is disabled.
// The tidied name goes into the draft, so coming back shows it without extra spaces.
void Onboarding::continueFromName() {
  if (m_finishing || m_step != kName) return;
  std::string name = tidy(m_nameInput.value());
  if (text::codePointCount(name) < 2) {
    m_stepError.setText(kNameTooShortText);
    m_nameInput.focus();
    return;
  }
  m_draft.name = name;
  goTo(kPhoto);
}

ui::Element Onboarding::buildPhotoStep() {
  ui::Region& v = m_stepView;
  bool hasPhoto = m_draft.avatarUrl && !m_draft.avatarUrl->empty();
  ui::Element back = v.el("button",
                          {{"type", "button"},
                           {"class", "onboarding-step__back"},
                           {"aria-label", "Back"},
                           {"onclick", [this] { goTo(kName); }}},
                          {"←"});
  ui::Element face = v.el("div", {{"class", "onboarding-photo__avatar-pick"}},
                          {smallFace(v, m_platform.intl, "onboarding__avatar", m_draft.name, m_draft.avatarUrl)});
  ui::Element continueButton =
      v.el("button",
           {{"type", "button"},
            {"class", ui::classes({"onboarding-photo__continue", {"onboarding-photo__continue--ready", hasPhoto}})},
            {"onclick", [this] { goTo(kPlace); }}},
           {v.el("span", {}, {hasPhoto ? "Continue" : "Continue with initials"}),
            v.el("span", {{"aria-hidden", "true"}}, {"→"})});
  ui::Element choices = v.el("div", {{"class", "onboarding-photo__choices"}}, {continueButton});
  ui::Element initials;
  if (hasPhoto) {
    initials = v.el("button",
                    {{"type", "button"},
                     {"class", "onboarding-photo__initials"},
                     {"onclick",
                      [this] {
                        m_draft.avatarUrl.reset();
                        goTo(kPhoto);
                      }}},
                    {"Use initials instead"});
  }
  m_stepError = v.el("p", {{"class", "onboarding__error"}, {"role", "alert"}});
  return v.el("div", {{"class", "onboarding-step onboarding-photo"}},
              {back, face, v.el("h2", {{"class", "onboarding__title"}}, {"How would you like to appear?"}), choices,
               initials, m_stepError});
}

// Both fields write to the draft as they change, so going back to the photo step and returning
// keeps them. Neither has to be filled in: an empty one is stored as no value.
ui::Element Onboarding::buildPlaceStep() {
  ui::Region& v = m_stepView;
  ui::Element back = v.el("button",
                          {{"type", "button"},
                           {"class", "onboarding-step__back onboarding-place__back"},
                           {"aria-label", "Back"},
                           {"onclick", [this] { goTo(kPhoto); }}},
                          {"←"});
  m_cityInput =
      v.el("input", {{"type", "text"},
                     {"class", "onboarding__input onboarding-place__input"},
                     {"maxlength", std::to_string(kPlaceMaxLength)},
                     {"autocomplete", "address-level2"},
                     {"placeholder", "Current city or region"},
                     {"aria-label", "Current city or region"},
                     {"oninput", [this] { m_draft.place = present(std::string(text::trim(m_cityInput.value()))); }},
                     {"onkeydown", [this](DomEvent& event) {
                        if (event.key != "Enter" || event.isComposing) return;
                        event.preventDefault();
                        finish();
                      }}});
  m_cityInput.setValue(m_draft.place.value_or(""));
  m_countrySelect = v.el("select", {{"class", "onboarding__input onboarding__select onboarding-place__input"},
                                    {"aria-label", "Country you’re from"},
                                    {"onchange", [this] {
                                       // Lower case matches the option codes; the first option has
                                       // an empty value and so clears the origin.
                                       m_draft.origin = present(text::asciiLower(text::trim(m_countrySelect.value())));
                                       m_countrySelect.setClass("onboarding-place__input--empty", !m_draft.origin);
                                     }}});
  m_countrySelect.append(v.el("option", {{"value", ""}}, {"Country you’re from"}));
  for (const CountryOption& country : countryOptions(m_platform.intl))
    m_countrySelect.append(v.el("option", {{"value", country.code}}, {country.name}));
  // Set after the options are added, since a select can only take a value that one of them has.
  m_countrySelect.setValue(m_draft.origin.value_or(""));
  // Read back from the select, not the draft, so a code without an option is styled as empty.
  m_countrySelect.setClass("onboarding-place__input--empty", m_countrySelect.value().empty());

  ui::Element enter =
      v.el("button", {{"type", "button"}, {"class", "onboarding-place__enter"}, {"onclick", [this] { finish(); }}},
           {v.el("span", {}, {"Enter"}), v.el("span", {{"aria-hidden", "true"}}, {"→"})});
  ui::Element community =
      v.el("button",
           {{"type", "button"},
            {"class", "onboarding-place__community"},
            {"aria-label", "Join the Lanternby community on Discord. Opens in your browser."},
            {"onclick", [this] { openOutsideAddress(m_platform, service::communityUrl()); }}},
           {v.el("span", {{"class", "onboarding-place__discord"}, {"aria-hidden", "true"}}),
            v.el("span", {}, {"Join the community"}), v.el("span", {{"aria-hidden", "true"}}, {"↗"})});
  m_stepError = v.el("p", {{"class", "onboarding-place__error"}, {"role", "alert"}});
  return v.el("div", {{"class", "onboarding-step onboarding-place"}},
              {back, v.el("p", {{"class", "onboarding-place__optional"}}, {"Optional"}),
               v.el("h2", {{"class", "onboarding__title"}}, {"Where are you joining from?"}),
               v.el("div", {{"class", "onboarding-place__fields"}}, {m_cityInput, m_countrySelect}), enter, community,
               m_stepError});
}

// Unlocking enables every control in the body whatever its state before. That suits the place
// step, the one that calls finish, because none of its controls is built disabled.
void Onboarding::setBusy(bool busy) {
  root().setClass("onboarding--submitting", busy);
  if (busy) {
    m_body.setAttr("aria-busy", "true");
  } else {
    m_body.removeAttr("aria-busy");
  }
  for (ui::Element control : m_body.queryAll("input, select, button")) {
    if (busy) {
      control.setAttr("disabled", "");
    } else {
      control.removeAttr("disabled");
    }
  }
}

void Onboarding::finish() {
  if (m_finishing) return;
  // Takes the fields' current values once more, so the result matches what is shown even if a
  // change handler did not run.
  if (m_cityInput) m_draft.place = present(std::string(text::trim(m_cityInput.value())));
  if (m_countrySelect) m_draft.origin = present(text::asciiLower(text::trim(m_countrySelect.value())));
  // A copy: the draft stays whole for another try if storing fails.
  OnboardingResult result{m_draft.name, m_draft.place, m_draft.origin, m_draft.avatarUrl};
  // Turns away a second Enter or click and any goTo. It is set before m_complete is called,
  // because an answer delivered inside that call must be able to reset it.
  m_finishing = true;
  m_stepError.setText("");
  setBusy(true);
  m_complete(std::move(result), [this, alive = m_liveness.token()](Result<void> stored) {
    if (!alive.isAlive()) return;
    // On success m_finishing stays set and the controls stay disabled, so nothing more can be
    // submitted while the screen leaves.
    if (stored.ok()) {
      root().addClass("onboarding--leaving");
      return;
    }
    m_finishing = false;
    setBusy(false);
    m_stepError.setText(kFinishFailedText);
  });
}

}  // namespace lanternby
