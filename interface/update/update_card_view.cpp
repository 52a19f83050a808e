/*
 * Builds one hidden corner card and refills it in place for each update message. show() swaps the
 * texts, clears the progress bar, replaces the buttons and unhides the card; showProgress() and
 * freezeButtons() then alter the card on display, and the next show() undoes both. The m_shown
 * flag and the remembered focus node tie show() and hide() together: the focus is noted when the
 * card appears and spent when it goes.
 */
#include "update_card_view.h"

#include <algorithm>
#include <cmath>

#include "interface/core/ui/markup.h"

namespace lanternby::update {

using ui::classes;

namespace {

constexpr double kIndeterminateWidthPercent = 18;

// Rounds to a whole percent, so 37.6 gives "38%".
std::string percentText(double percent) { return std::to_string(static_cast<int>(std::lround(percent))) + "%"; }

}  // namespace

// The buttons of one card; the next card's replace them whole.
class CardButtons : public ui::Region {
 public:
  CardButtons(Platform& platform, Element parent, std::vector<CardButton> buttons) : Region(platform) {
    std::vector<Element> built;
    for (CardButton& button : buttons) {
      bool primary = button.kind == CardButton::Kind::Primary;
      built.push_back(el("button",
                         {{"type", "button"},
                          {"class", classes({"update-card__button", {"update-card__button--primary", primary},
                                             {"update-card__button--quiet", !primary}})},
                          {"onclick", std::move(button.press)}},
                         {button.label}));
    }
    m_buttons = built;
    setRoot(el("div", {{"class", "update-card__buttons"}}, {built}));
    mount(parent);
  }

  // Nothing here turns the buttons on again; they stay disabled until show() builds the next
  // card's set.
  void freeze(std::string_view primaryLabel) {
    for (Element& button : m_buttons) {
      button.setAttr("disabled", "");
      if (button.hasClass("update-card__button--primary")) button.setText(primaryLabel);
    }
  }

 private:
  std::vector<Element> m_buttons;
};

UpdateCardView::UpdateCardView(Platform& platform, NodeId container, Flavour flavour)
    : Region(platform), m_platform(platform) {
  m_title = el("h2", {{"class", "update-card__title"}});
  m_copy = el("p", {{"class", "update-card__copy"}});
  m_fill = el("div", {{"class", "update-card__progress-fill"}});
  m_progress = el("div", {{"class", "update-card__progress"}, {"hidden", true}}, {m_fill});
  m_progressLabel = el("p", {{"class", "update-card__progress-label"}, {"hidden", true}});
  m_actions = el("div", {{"class", "update-card__actions"}});
  setRoot(el("aside",
             {{"class", classes({"update-card", {"update-card--web", flavour == Flavour::Web}})},
              {"role", "region"},
              {"aria-label", "Lanternby update"},
              {"aria-live", "polite"},
              {"aria-atomic", "true"},
              {"hidden", true}},
             {el("div", {{"class", "update-card__heading"}},
                 {el("span", {{"class", "update-card__mark"}, {"aria-hidden", "true"}},
                     {el("span", {{"class", "update-card__mark-core"}})}),
                  m_title}),
              m_copy, m_progress, m_progressLabel, m_actions}));
  mount(Element(platform.dom, container));
}

UpdateCardView::~UpdateCardView() = default;

void UpdateCardView::show(CardContent content) {
  // Only a card that was hidden notes the focus. When one card replaces another, the node from
  // before the first one is kept.
  if (!m_shown) {
    NodeId active = m_platform.dom.activeElement();
    m_focusBefore = root().contains(Element(m_platform.dom, active)) ? 0 : active;
  }
  m_titleText = content.title;
  m_title.setText(content.title);
  m_copy.setText(content.copy);
  m_progress.setAttr("hidden", "");
  m_progressLabel.setAttr("hidden", "");
  // A press acts on a later task: what it does may replace these very buttons.
  for (CardButton& button : content.buttons)
    button.press = [this, press = std::move(button.press)] { after(0, press); };
  // The old buttons are destroyed first; assigning the new set directly would build it in
  // m_actions while the old one still existed.
  m_buttons.reset();
  m_buttons = std::make_unique<CardButtons>(m_platform, m_actions, std::move(content.buttons));
  root().removeAttr("hidden");
  m_shown = true;
}

void UpdateCardView::hide(bool returnFocus) {
  if (!m_shown) return;
  // Asked before hiding, because a browser can take the focus away from an element that gets
  // hidden.
  bool focusInside = root().contains(Element(m_platform.dom, m_platform.dom.activeElement()));
  root().setAttr("hidden", "");
  m_shown = false;
  NodeId before = std::exchange(m_focusBefore, 0);
  // Focus that sat in the card must go somewhere even without returnFocus; focus elsewhere is left
  // alone unless asked for. A node that has since left the page is skipped.
  if ((returnFocus || focusInside) && before && m_platform.dom.isConnected(before)) m_platform.dom.focus(before);
}

void UpdateCardView::showProgress(std::optional<double> fraction, std::string_view label) {
  m_progress.removeAttr("hidden");
  m_progressLabel.removeAttr("hidden");
  m_progress.setClass("update-card__progress--indeterminate", !fraction);
  // A known fraction shows at least 2 percent, so a download at 0 still has a visible bar: 0 gives
  // 2, 0.37 gives 37, 1.2 gives 100.
  double width = fraction ? std::clamp(*fraction * 100, 2.0, 100.0) : kIndeterminateWidthPercent;
  m_fill.setStyle("width", percentText(width));
  m_progressLabel.setText(label);
}

void UpdateCardView::freezeButtons(std::string_view primaryLabel) {
  if (m_buttons) m_buttons->freeze(primaryLabel);
}

}  // namespace lanternby::update
