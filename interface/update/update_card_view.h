// The corner card every update message is shown in: a mark, a title, a text, an optional
// progress bar with its label, and the buttons. One region for all of them; showing a card
// remembers where the focus was, and a button that closes the card gives it back there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/ui/region.h"

namespace lanternby::update {

using ui::Element;

struct CardButton {
  enum class Kind { Quiet, Primary };
  std::string label;
  Kind kind = Kind::Quiet;
  std::function<void()> press;
};

struct CardContent {
  std::string title;
  std::string copy;
  std::vector<CardButton> buttons;
};

class CardButtons;

class UpdateCardView : public ui::Region {
 public:
  enum class Flavour { Native, Web };
  UpdateCardView(Platform& platform, NodeId container, Flavour flavour);
  ~UpdateCardView() override;

  void show(CardContent content);
  // Hides the card; with `returnFocus` the focus goes back where it was when the card appeared.
  void hide(bool returnFocus = false);
  bool shown() const { return m_shown; }
  const std::string& title() const { return m_titleText; }

  // The progress bar: a fraction from 0 to 1, or nothing for an unknown total.
  void showProgress(std::optional<double> fraction, std::string_view label);
  // While a restart is under way: every button off, the primary one reading `primaryLabel`.
  void freezeButtons(std::string_view primaryLabel);

 private:
  Platform& m_platform;
  Element m_title, m_copy, m_progress, m_fill, m_progressLabel, m_actions;
  std::string m_titleText;
  std::unique_ptr<CardButtons> m_buttons;  // built afresh for every card
  NodeId m_focusBefore = 0;
  bool m_shown = false;
};

}  // namespace lanternby::update
