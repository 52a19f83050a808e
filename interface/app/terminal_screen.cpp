#include "terminal_screen.h"

#include <vector>

#include "interface/core/host/drag_region.h"
#include "interface/core/host/host.h"
#include "interface/core/service/service_boundary.h"
#include "interface/core/vocabulary/text.h"

namespace lanternby {

TerminalScreen::TerminalScreen(Platform& platform, NodeId stage, const std::string& title, const std::string& text,
                               std::vector<Button> buttons)
    : m_view(platform.dom) {
  ui::Element heading = m_view.buildElement("h1", {{"class", "account-terminal__title"}}, {title});
  ui::Element paragraph = m_view.buildElement("p", {{"class", "account-terminal__text"}}, {text});
  m_root = m_view.buildElement("section", {{"class", "account-terminal"}}, {heading, paragraph});
  for (ui::Element part : {m_root, heading, paragraph}) markDragRegion(part);
  if (!buttons.empty()) {
    ui::Element actions = m_view.buildElement("div", {{"class", "account-terminal__actions"}});
    for (Button& button : buttons) {
      std::string label = button.label.empty() ? button.text : button.label;
      actions.append(m_view.buildElement("button",
                                         {{"type", "button"},
                                          {"class", "account-terminal__action"},
                                          {"aria-label", label},
                                          {"onclick", [action = std::move(button.action)] { action(); }}},
                                         {button.text}));
    }
    m_root.append(actions);
  }
  NodeId root = m_root.id();
  platform.dom.replaceChildren(stage, std::span<const NodeId>(&root, 1));
}

TerminalScreen::~TerminalScreen() { m_root.remove(); }

std::unique_ptr<TerminalScreen> showTerminal(Platform& platform, NodeId stage, const std::string& title,
                                             const std::string& text, bool retry) {
  std::vector<TerminalScreen::Button> buttons;
  if (retry) buttons.push_back({"Try again", "", [&platform] { platform.page.reload(); }});
  return std::make_unique<TerminalScreen>(platform, stage, title, text, std::move(buttons));
}

std::unique_ptr<TerminalScreen> showSessionFailure(Platform& platform, NodeId stage, const std::string& error) {
  bool browserLacksKeys = error.starts_with("browser-") && error.ends_with("-unavailable");
  if (browserLacksKeys) return showTerminal(platform, stage, kBrowserCantHoldTitle, kBrowserCantHoldText, true);
  return showTerminal(platform, stage, kCantReachTitle, kCantReachText, true);
}

std::string suspensionText(Platform& platform, const Account& account) {
  std::string noun = isInHost(platform) ? "installation" : "browser identity";
  std::string text;
  if (account.status == "permanently_banned") {
    text = "This " + noun + " has been permanently suspended.";
  } else {
    std::string end = "the stated time";
    if (account.banUntil)
      if (std::optional<double> until = parseIsoInstant(*account.banUntil))
        end = platform.intl.formatDate(*until, DateStyle::LocalDateTime);
    text = "This " + noun + " is suspended until " + end + ".";
  }
  if (account.banReference && !text::trim(*account.banReference).empty())
    text += " Reference: " + std::string(text::trim(*account.banReference)) + ".";
  return text;
}

std::unique_ptr<TerminalScreen> showSuspension(Platform& platform, NodeId stage, const Account& account,
                                               std::function<void(std::function<void()> reload)> forgetSession) {
  std::string community(service::communityUrl());
  std::vector<TerminalScreen::Button> buttons;
  buttons.push_back({"Check again", "", [&platform, forgetSession = std::move(forgetSession)] {
                       forgetSession([&platform] { platform.page.reload(); });
                     }});
  buttons.push_back({"Open Discord", "Open support on Discord (" + community + ")",
                     [&platform, community] { openOutsideAddress(platform, community); }});
  return std::make_unique<TerminalScreen>(platform, stage, kSuspendedTitle, suspensionText(platform, account),
                                          std::move(buttons));
}

}  // namespace lanternby
