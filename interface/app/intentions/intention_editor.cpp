/*
 * Builds an outline from one intention row and a keyed list of step rows below it. The rows
 * themselves hold the text, and value() reads and cleans it on demand, so there is no second copy
 * to keep in step. Typing, adding and removing all end in refresh(), which derives the add button,
 * the formed class and the step labels from the rows. Step callbacks carry the row's key and not
 * its position, so they stay right when rows are inserted or removed above.
 */
#include "intention_editor.h"

#include <algorithm>

namespace lanternby::intentions {

namespace {

// Two strokes 8.8 long that cross at 8,8, the middle of the 16 by 16 view box.
constexpr std::string_view kPlusGlyph[] = {"M8 3.6v8.8", "M3.6 8h8.8"};

}  // namespace

IntentionEditor::IntentionEditor(Platform& platform, Options options)
    : Region(platform),
      m_platform(platform),
      m_options(std::move(options)),
      m_steps(el("div", {{"class", "intention-entry__steps"}})),
      m_stepRows(m_steps, [this](const int& key) {
        return std::make_unique<IntentionRow>(
            m_platform, IntentionRow::Options{.kind = IntentionRow::Kind::Step,
                                              .label = stepLabel(),
                                              .removeLabel = "Remove this item",
                                              .onRemove = [this, key] { removeStep(key, false); },
                                              .onInput = [this](const std::string&) { refresh(); },
                                              .onKeyDown = [this, key](DomEvent& event) { onStepKey(key, event); }});
      }) {
  m_intention = std::make_unique<IntentionRow>(
      platform, IntentionRow::Options{
                    .kind = IntentionRow::Kind::Intention,
                    .placeholder = m_options.placeholder,
                    .label = m_options.label,
                    .removeLabel = "Clear this intention",
                    .prefix = m_options.prefix,
                    .removeHidden = true,
                    .onInput = [this](const std::string&) { refresh(); },
                    .onKeyDown = [this](DomEvent& event) { moveBetweenRows(m_platform.dom, root().id(), event); }});
  // Cancelling mousedown keeps the press from taking the focus out of the field; the click then
  // adds a row at the end.
  m_add = el("button",
             {{"type", "button"},
              {"class", "intention-entry__decompose"},
              {"aria-label", "Add something to do"},
              {"onmousedown", [](DomEvent& event) { event.preventDefault(); }},
              {"onclick", [this] { addStep(std::nullopt); }}},
             {icon(kPlusGlyph, "0 0 16 16", "intention-entry__plus"),
              el("span", {{"class", "intention-entry__add-label"}}, {"Something to do"})});
  ui::Element line = m_intention->root();
  setRoot(el("section", {{"class", "intention-entry"}},
             {line, m_steps, el("div", {{"class", "intention-entry__under"}}, {m_add})}));
  // Must come last: refresh() uses the root, the add button and the intention row.
  refresh();
}

// Steps count only under an intention. With "a step" typed and the intention blank the outline is
// empty, though the row stays on screen.
Outline IntentionEditor::value() const {
  std::string intention = cleanIntentionText(m_intention->text());
  if (intention.empty()) return {};
  OutlineItem item{intention, {}};
  for (int key : m_stepRows.keys()) {
    std::string step = cleanIntentionText(m_stepRows.find(key)->text());
    if (!step.empty()) item.steps.push_back(std::move(step));
  }
  return Outline{{std::move(item)}};
}

void IntentionEditor::focus() { m_intention->focus(); }

std::string IntentionEditor::stepLabel() const {
  std::string intention = cleanIntentionText(m_intention->text());
  return "Add below " + (intention.empty() ? std::string("this item") : intention);
}

// Without a key, or after the last row, the new row goes to the end. With keys 1, 2, 3 and after =
// 1, key 4 goes before 2, giving 1, 4, 2, 3.
void IntentionEditor::addStep(std::optional<int> after) {
  if (m_stepRows.size() >= kMaxSteps) return;
  int key = m_nextKey++;
  IntentionRow* row = nullptr;
  if (after) {
    const auto& keys = m_stepRows.keys();
    auto at = std::find(keys.begin(), keys.end(), *after);
    if (at != keys.end() && at + 1 != keys.end()) row = &m_stepRows.putBefore(key, *(at + 1));
  }
  if (!row) row = &m_stepRows.put(key);
  row->focus();
  refresh();
}

void IntentionEditor::removeStep(int key, bool focusAbove) {
  const auto& keys = m_stepRows.keys();
  auto at = std::find(keys.begin(), keys.end(), key);
  if (at == keys.end()) return;
  // The key above is copied before the erase, which changes the list that the iterator points
  // into. The first row has none above, so the focus goes to the intention.
  std::optional<int> above = at == keys.begin() ? std::nullopt : std::optional<int>(*(at - 1));
  m_stepRows.erase(key);
  if (focusAbove && above) {
    m_stepRows.find(*above)->focus();
  } else {
    m_intention->focus();
  }
  refresh();
}

void IntentionEditor::onStepKey(int key, DomEvent& event) {
  if (moveBetweenRows(m_platform.dom, root().id(), event)) return;
  // While an input method is composing, Enter and Backspace belong to it and must not add or
  // remove rows.
  if (event.isComposing) return;
  IntentionRow* row = m_stepRows.find(key);
  if (!row) return;
  if (event.key == "Enter") {
    event.preventDefault();
    event.stopPropagation();
    // Enter in a blank step is still cancelled, so it does not reach the question around the
    // editor. Backspace below tests the raw text instead: a row of spaces is edited as usual until
    // nothing is left.
    if (!cleanIntentionText(row->text()).empty()) addStep(key);
  } else if (event.key == "Backspace" && row->text().empty()) {
    event.preventDefault();
    event.stopPropagation();
    removeStep(key, true);
  }
}

void IntentionEditor::refresh() {
  bool formed = !cleanIntentionText(m_intention->text()).empty();
  root().setClass("intention-entry--formed", formed);
  // A step of spaces counts as empty here, as it does in value(), so one blank row is enough to
  // hide the button.
  bool emptyStep = std::any_of(m_stepRows.keys().begin(), m_stepRows.keys().end(),
                               [this](int key) { return cleanIntentionText(m_stepRows.find(key)->text()).empty(); });
  bool canAdd = formed && !emptyStep && m_stepRows.size() < kMaxSteps;
  if (canAdd) {
    m_add.removeAttr("hidden");
  } else {
    m_add.setAttr("hidden", "");
  }
  std::string label = stepLabel();
  for (int key : m_stepRows.keys()) m_stepRows.find(key)->setLabel(label);
}

}  // namespace lanternby::intentions
