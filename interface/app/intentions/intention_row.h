// IntentionRow: one editable line of a plan, an intention (an item, optionally with the prefix the
// room shows before it) or a step under one (with a plain mark, or a check button when it can be
// ticked off). Both plan editors, the seat question's and the session popover's, are made of them.
//
//   auto row = std::make_unique<IntentionRow>(platform, IntentionRow::Options{
//       .kind = IntentionRow::Kind::Step, .label = "Edit outline", .removeLabel = "Remove outline",
//       .checkable = true, .onCheck = [this](bool done) { ... }});
//
// The remove and check buttons never take the focus away from the input being edited.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby::intentions {

class IntentionRow : public ui::Region {
 public:
  enum class Kind { Intention, Step };

  struct Options {
    Kind kind = Kind::Intention;
    std::string value = {};
    std::string placeholder = {};
    std::string label = {};                     // the input's accessible label
    std::string removeLabel = {};               // the remove button's
    std::optional<std::string> controlId = {};  // data-intention-control-id, found again after a rebuild
    std::optional<std::string> prefix = {};     // intention rows only: shown before the input
    bool removeHidden = false;
    // Step rows only: a check button instead of the plain mark.
    bool checkable = false;
    bool checked = false;
    std::string checkLabel = {};  // default "Mark this item done"
    std::function<void(bool done)> onCheck = {};
    std::function<void()> onRemove = {};
    // The input's own events, for the editor that holds the row.
    std::function<void(const std::string& text)> onInput = {};
    std::function<void(DomEvent&)> onKeyDown = {};
    std::function<void()> onFocus = {};
    std::function<void()> onBlur = {};
  };

  IntentionRow(Platform& platform, Options options);

  ui::Element input() const { return m_input; }
  std::string text() const { return m_input.value(); }
  void setText(std::string_view text) { m_input.setValue(text); }
  void setLabel(std::string_view label) { m_input.setAttr("aria-label", label); }
  void setRemoveHidden(bool hidden);
  void focus();

 private:
  Options m_options;
  ui::Element m_input, m_remove;
};

// The classes by which an editor finds the inputs of its rows.
inline constexpr char kRowInputSelector[] = ".intention-entry__input, .intention-step__input";

// Up and Down (without modifiers, not while composing) move the focus to the previous or next row
// input inside `editor`, keeping the caret's column (or the end of a shorter text); at the first
// and last row the key is consumed and the focus stays. Returns whether the key was handled.
bool moveBetweenRows(Dom& dom, NodeId editor, DomEvent& event);

// Puts the caret at the end of a text field.
void caretToEnd(Dom& dom, NodeId field);

}  // namespace lanternby::intentions
