// IntentionEditor: what the seat question asks someone sitting down to work or study: one
// intention, after the kind's prefix ("working on"), and up to 8 smaller things to do under it.
//
//   IntentionEditor editor(platform, {.placeholder = "side project", .label = "What are you working on?",
//                                     .prefix = "working on"});
//   panel.append(editor.node());
//   editor.focus();
//   store.begin(ActivityKind::Work, editor.value());
//
// Keys the editor acts on (Enter in a step, Backspace in an empty step, Up and Down between rows)
// are cancelled and go no further; every other key reaches the question around it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "intention_row.h"
#include "interface/core/ui/keyed_list.h"
#include "interface/core/ui/region.h"
#include "plan.h"

namespace lanternby::intentions {

class IntentionEditor : public ui::Region {
 public:
  struct Options {
    std::string placeholder = "What matters now";
    std::string label = "What are you here to do?";
    std::optional<std::string> prefix = {};
  };

  IntentionEditor(Platform& platform, Options options);

  ui::Element node() const { return root(); }
  // At most one item: the cleaned intention with its cleaned, non-empty steps; no item while the
  // intention is empty.
  Outline value() const;
  void focus();

 private:
  void addStep(std::optional<int> after);
  void removeStep(int key, bool focusAbove);
  void onStepKey(int key, DomEvent& event);
  void refresh();
  std::string stepLabel() const;

  Platform& m_platform;
  Options m_options;
  std::unique_ptr<IntentionRow> m_intention;
  ui::Element m_steps, m_add;
  mutable ui::KeyedList<int, IntentionRow> m_stepRows;  // mutable: value() reads the rows
  int m_nextKey = 1;
};

}  // namespace lanternby::intentions
