/*
 * Asks the two questions on the way to a seat: a row of activity buttons, then a field for the
 * detail. Each dialog builds its elements in its constructor, hands them to present() and then
 * places the focus; from there key, mouse and input events drive it. ActivityQuestion keeps one
 * highlighted kind, which both mouse and keys move, and reports the choice through its callback
 * without closing itself. DetailQuestion gathers a SeatAnswer, closes, and only then calls back.
 */
#include "seat_questions.h"

#include <cctype>

#include "common/text.h"

namespace lanternby::room {

namespace {

// The enum's value serves as the position in kActivityKinds and in m_choices, so the enumerators
// and that array must stay in the same order.
std::size_t indexOf(ActivityKind kind) { return static_cast<std::size_t>(kind); }

// The first kind, after `from` in the cyclic order, whose label starts with the letter.
std::optional<ActivityKind> kindForLetter(std::string_view key) {
  if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) return std::nullopt;
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  for (ActivityKind kind : kActivityKinds) {
    std::string_view label = activityTable(kind).label;
    if (!label.empty() && std::tolower(static_cast<unsigned char>(label[0])) == letter) return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string detailQuestionText(ActivityKind kind) {
  const ActivityRow& row = activityTable(kind);
  return std::string(row.ask.value_or("")) + " (optional)";
}

ActivityQuestion::ActivityQuestion(Platform& platform, NodeId stage, UpdateReadiness* readiness,
                                   ActivityKind highlighted, std::function<void(ActivityKind)> onChoose)
    : RoomDialog(platform, stage, readiness), m_highlighted(highlighted), m_onChoose(std::move(onChoose)) {
  for (ActivityKind kind : kActivityKinds) {
    const ActivityRow& row = activityTable(kind);
    m_choices.push_back(el(
        "button",
        {{"type", "button"},
         {"class", "ask__choice"},
         {"data-kind", std::string(row.name)},
         {"onmouseenter", [this, kind] { highlight(kind, false); }},
         {"onclick", [this, kind] { choose(kind); }}},
        {icon(row.glyph, "0 0 24 24", "ask__glyph"), el("span", {{"class", "ask__label"}}, {std::string(row.label)})}));
  }
  present(el("div", {{"class", "ask glass"}, {"role", "dialog"}, {"aria-label", kActivityQuestion}},
             {el("p", {{"class", "ask__question"}}, {kActivityQuestion}),
              el("div", {{"class", "ask__choices"}}, {m_choices})}));
  highlight(m_highlighted, true);
}

// Hovering passes false for focus, so the keyboard focus stays where it was. Enter still goes by
// m_highlighted, and so picks the hovered kind even when another button has the focus.
void ActivityQuestion::highlight(ActivityKind kind, bool focus) {
  m_highlighted = kind;
  for (std::size_t i = 0; i < m_choices.size(); ++i) m_choices[i].setClass("ask__choice--on", i == indexOf(kind));
  if (focus) m_choices[indexOf(kind)].focus(true);
}

void ActivityQuestion::choose(ActivityKind kind) {
  std::function<void(ActivityKind)> chosen = m_onChoose;  // the answer may replace this question
  chosen(kind);
}

void ActivityQuestion::onKey(DomEvent& event) {
  std::size_t count = kActivityKinds.size();
  std::size_t at = indexOf(m_highlighted);
  if (event.key == "ArrowRight" || event.key == "ArrowLeft") {
    event.preventDefault();
    // Adding count before the subtraction keeps the unsigned index from wrapping below zero: with
    // a count of 4, Left from 0 gives (0 + 4 - 1) % 4 = 3.
    at = event.key == "ArrowRight" ? (at + 1) % count : (at + count - 1) % count;
    highlight(kActivityKinds[at], true);
  } else if (event.key == "Enter") {
    event.preventDefault();  // the focused button would choose a second time
    choose(m_highlighted);
  } else if (!event.ctrlKey && !event.metaKey && !event.altKey) {
    if (std::optional<ActivityKind> kind = kindForLetter(event.key)) highlight(*kind, true);
  }
}

DetailQuestion::DetailQuestion(Platform& platform, NodeId stage, UpdateReadiness* readiness, ActivityKind kind,
                               std::function<void(SeatAnswer)> onSubmit)
    : RoomDialog(platform, stage, readiness), m_kind(kind), m_onSubmit(std::move(onSubmit)) {
  const ActivityRow& row = activityTable(kind);
  std::string question = detailQuestionText(kind);
  std::string label = std::string(row.ask.value_or(""));
  // The visible prefix is hidden from screen readers, so the label tells of it instead. The trim
  // drops the leading space left when the kind has no ask.
  if (row.prefix)
    label = std::string(text::trim(label + " Your words appear after “" + std::string(*row.prefix) + "”."));
  m_remaining = el("span", {{"class", "ask__remaining"}, {"aria-live", "polite"}, {"hidden", true}});
  ui::Element answer;
  // Just one of m_editor and m_field is built, and the later methods test m_editor or hasPlans()
  // to know which one holds the text.
  if (intentions::hasPlans(kind)) {
    // Work and study: the intention and the smaller things to do under it.
    m_editor = std::make_unique<intentions::IntentionEditor>(
        platform,
        intentions::IntentionEditor::Options{std::string(row.example.value_or("What matters now")),
                                             std::string(row.ask.value_or("What are you here to do?")),
                                             row.prefix ? std::optional<std::string>(*row.prefix) : std::nullopt});
    answer = m_editor->node();
  } else {
    m_field = el("textarea", {{"class", "ask__field"},
                              {"rows", "2"},
                              {"spellcheck", "false"},
                              {"placeholder", std::string(row.example.value_or("What matters now"))},
                              {"aria-label", label},
                              {"oninput", [this] { input(); }}});
    ui::Element prefix;
    if (row.prefix)
      prefix = el("span", {{"class", "ask__prefix"}, {"aria-hidden", "true"}}, {std::string(*row.prefix)});
    answer = el("div", {{"class", "ask__input"}}, {prefix, m_field});
  }
  present(
      el("div", {{"class", "ask ask--detail glass"}, {"role", "dialog"}, {"aria-label", question}},
         {el("p", {{"class", "ask__question"}}, {question}), answer, m_remaining,
          el("button", {{"type", "button"}, {"class", "ask__sit"}, {"onclick", [this] { submit(); }}}, {kSitLabel})}));
  if (m_editor) {
    m_editor->focus();
  } else {
    m_field.focus(true);
  }
}

void DetailQuestion::input() {
  std::string value = m_field.value();
  if (text::codePointCount(value) > kDetailMaxCodePoints) {
    // The cut is by code points, so a multi-byte character is not split. It has to come before the
    // subtraction below, which is unsigned and would wrap on a longer text.
    value = text::firstCodePoints(value, kDetailMaxCodePoints);
    m_field.setValue(value);
  }
  std::size_t left = kDetailMaxCodePoints - text::codePointCount(value);
  // With a limit of 72, 62 code points leave 10 and show the counter, while 61 leave 11 and hide
  // it.
  if (left <= kRemainingShownFrom) {
    m_remaining.removeAttr("hidden").setText(std::to_string(left));
  } else {
    m_remaining.setAttr("hidden", "");
  }
}

void DetailQuestion::onKey(DomEvent& event) {
  // Shift+Enter is left to make a new line, and an Enter that ends an input method's composition
  // must not send the answer.
  if (event.key == "Enter" && !event.shiftKey && !event.isComposing) {
    ui::Element focused(platform().dom, platform().dom.activeElement());
    // Enter on a focused button is left to that button's own click; for Sit, that click calls
    // submit().
    if (focused && focused != m_field && platform().dom.tagName(focused.id()) == "button") return;
    event.preventDefault();
    submit();
  } else if (event.key == "Escape") {
    // Work and study sit with what was typed; read and write sit without a detail.
    if (!intentions::hasPlans(m_kind)) m_field.setValue("");
    submit();
  }
}

void DetailQuestion::submit() {
  if (!isOpen()) return;
  SeatAnswer answer;
  answer.activity.kind = m_kind;
  answer.activity.source = ActivitySource::Manual;
  if (m_editor) {
    // The detail is the first thing to do under the intention, else the intention itself.
    answer.intentions = m_editor->value();
    if (!answer.intentions->items.empty()) {
      const intentions::OutlineItem& first = answer.intentions->items.front();
      // An item "Essay" with the steps "Outline" and "Draft" gives the detail "Outline"; without
      // steps it gives "Essay", less the activity's prefix if it has one.
      answer.activity.detail =
          cleanDetail(first.steps.empty() ? stripActivityPrefix(m_kind, first.text) : first.steps.front());
    }
  } else {
    // Cleaning comes first so that the prefix is looked for in cleaned text, and again afterwards
    // because taking the prefix off changes how the detail begins.
    answer.activity.detail = cleanDetail(stripActivityPrefix(m_kind, cleanDetail(m_field.value())));
  }
  // The callback is copied because its owner may free this question while it runs. Closing comes
  // before the call, so the question is done with when the seat is asked for.
  auto submitted = m_onSubmit;
  close();
  submitted(std::move(answer));
}

}  // namespace lanternby::room
