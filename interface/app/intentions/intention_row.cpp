/*
 * Builds the DOM of one editable plan line: a text input, a remove button and, for a step, a mark
 * or check button. The constructor wires the DOM events to the callbacks held in the row's
 * options, so the editor that holds the row decides what a click or keystroke does; the row
 * neither edits the plan nor redraws itself. The free functions work on node ids instead of row
 * objects, which lets the arrow keys cross from intentions to steps and back.
 */
#include "intention_row.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "plan.h"

namespace lanternby::intentions {

namespace {

// A press on a row's buttons would move the focus out of the input being edited.
void keepFocus(DomEvent& event) { event.preventDefault(); }

}  // namespace

IntentionRow::IntentionRow(Platform& platform, Options options) : Region(platform), m_options(std::move(options)) {
  // The input class chosen from this flag is one of the two in kRowInputSelector; renaming it here
  // alone would take the row out of arrow-key movement.
  bool intention = m_options.kind == Kind::Intention;
  // Each callback is copied before it runs: the editor may rebuild, and so destroy this row, in it.
  m_input = el("input", {{"type", "text"},
                         {"class", intention ? "intention-entry__input" : "intention-step__input"},
                         {"maxlength", std::to_string(kMaxTextCodePoints)},
                         {"autocomplete", "off"},
                         {"spellcheck", "false"},
                         {"aria-label", m_options.label},
                         {"oninput",
                          [this] {
                            if (auto callback = m_options.onInput) callback(m_input.value());
                          }},
                         {"onkeydown",
                          [this](DomEvent& event) {
                            if (auto callback = m_options.onKeyDown) callback(event);
                          }},
                         {"onfocus",
                          [this] {
                            if (auto callback = m_options.onFocus) callback();
                          }},
                         {"onblur", [this] {
                            if (auto callback = m_options.onBlur) callback();
                          }}});
  if (!m_options.placeholder.empty()) m_input.setAttr("placeholder", m_options.placeholder);
  if (m_options.controlId) m_input.setAttr("data-intention-control-id", *m_options.controlId);
  m_input.setValue(m_options.value);

  m_remove = el("button",
                {{"type", "button"},
                 {"class", intention ? "intention-entry__remove" : "intention-step__remove"},
                 {"aria-label", m_options.removeLabel},
                 {"onmousedown", keepFocus},
                 {"onclick",
                  [this] {
                    if (auto callback = m_options.onRemove) callback();
                  }}},
                {"×"});
  setRemoveHidden(m_options.removeHidden);

  if (intention) {
    // Stays unset without a prefix, and the --prefixed class below follows from that. An engaged
    // but empty prefix string still creates the span.
    ui::Element prefix;
    if (m_options.prefix) {
      // The span is hidden from assistive technology, so clicking it is only a shortcut for the
      // mouse: it focuses the input.
      prefix =
          el("span", {{"class", "intention-entry__prefix"}, {"aria-hidden", "true"}, {"onclick", [this] { focus(); }}},
             {*m_options.prefix});
    }
    setRoot(el("div",
               {{"class", ui::classes({"intention-entry__line", {"intention-entry__line--prefixed", bool(prefix)}})}},
               {prefix, m_input, m_remove}));
    return;
  }

  ui::Element mark;
  if (m_options.checkable) {
    std::string checkLabel = m_options.checkLabel.empty() ? "Mark this item done" : m_options.checkLabel;
    mark = el("button",
              {{"type", "button"},
               {"class", "intention-step__check"},
               {"role", "checkbox"},
               {"aria-checked", m_options.checked ? "true" : "false"},
               {"aria-label", checkLabel},
               {"onmousedown", keepFocus},
               {"onclick",
                [this] {
                  // Passes on the opposite of the state the row was built with: built unchecked, a
                  // click reports true. m_options.checked is not changed here, so the editor has
                  // to show the new state.
                  if (auto callback = m_options.onCheck) callback(!m_options.checked);
                }}},
              {el("span", {{"class", "intention-step__mark"}}, {el("span", {{"class", "intention-step__tick"}})})});
    // The suffix tells the step's two controls apart after a rebuild: "a" finds the input,
    // "a-check" the button.
    if (m_options.controlId) mark.setAttr("data-intention-control-id", *m_options.controlId + "-check");
  } else {
    mark = el("span", {{"class", "intention-step__mark"}, {"aria-hidden", "true"}});
  }
  setRoot(el("div",
             {{"class", ui::classes({"intention-step",
                                     {"intention-step--checkable", m_options.checkable},
                                     {"intention-step--done", m_options.checkable && m_options.checked}})}},
             {mark, m_input, m_remove}));
}

// `hidden` is a boolean attribute: its mere presence hides the button, so showing it again means
// removing the attribute, not setting it to "false".
void IntentionRow::setRemoveHidden(bool hidden) {
  if (hidden) {
    m_remove.setAttr("hidden", "");
  } else {
    m_remove.removeAttr("hidden");
  }
}

void IntentionRow::focus() {
  m_input.focus();
  caretToEnd(m_input.dom(), m_input.id());
}

// DOM selection offsets count UTF-16 units, not bytes or code points: for "a😀" the end is 1 + 2 =
// 3.
void caretToEnd(Dom& dom, NodeId field) {
  int end = static_cast<int>(text::utf16Length(dom.value(field)));
  dom.setSelection(field, end, end);
}

bool moveBetweenRows(Dom& dom, NodeId editor, DomEvent& event) {
  if (event.key != "ArrowUp" && event.key != "ArrowDown") return false;
  // While composing, the arrows may belong to the input method's candidate list, and with a
  // modifier they have meanings of their own, such as extending the selection.
  if (event.isComposing || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return false;
  std::vector<NodeId> inputs = dom.querySelectorAll(editor, kRowInputSelector);
  auto at = std::find(inputs.begin(), inputs.end(), event.target);
  if (at == inputs.end()) return false;
  // Comes before the edge check, so that at the first or last row the browser does not move the
  // caret within the text either.
  event.preventDefault();
  bool up = event.key == "ArrowUp";
  if (up ? at == inputs.begin() : at + 1 == inputs.end()) return true;
  NodeId next = up ? *(at - 1) : *(at + 1);
  // Read before the focus moves. From column 12, a text of length 5 gets the caret at 5 and one of
  // length 20 gets it at 12.
  int column = dom.selection(event.target).second;
  int length = static_cast<int>(text::utf16Length(dom.value(next)));
  dom.focus(next);
  int caret = std::min(column, length);
  dom.setSelection(next, caret, caret);
  return true;
}

}  // namespace lanternby::intentions
