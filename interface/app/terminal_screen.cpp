/*
 * Builds the screens that take over the stage and chooses their wording and buttons. The show
 * functions gather a title, a text and a button list, and each path ends in the TerminalScreen
 * constructor, which clears the stage and mounts the new tree there. The caller must keep the
 * returned pointer for as long as the screen should stay. Button actions hold the platform by
 * reference, so it has to outlive the screen.
 */
#include "terminal_screen.h"

#include <vector>

#include "interface/core/host/drag_region.h"
#include "interface/core/host/host.h"
#include "interface/core/service/service_boundary.h"
#include "common/text.h"

namespace lanternby {

// The tree is finished before the stage is touched. Taking the buttons by value lets each action
// be moved into its click handler.
TerminalScreen::TerminalScreen(Platform& platform, NodeId stage, const std::string& title, const std::string& text,
                               std::vector<Button> buttons)
    : Region(platform) {
  ui::Element heading = el("h1", {{"class", "account-terminal__title"}}, {title});
  ui::Element paragraph = el("p", {{"class", "account-terminal__text"}}, {text});
  ui::Element screen = el("section", {{"class", "account-terminal"}}, {heading, paragraph});
  for (ui::Element part : {screen, heading, paragraph}) markDragRegion(part);
  if (!buttons.empty()) {
    ui::Element actions = el("div", {{"class", "account-terminal__actions"}});
    for (Button& button : buttons) {
      // "Try again" comes with an empty label and so reuses its text, while "Open Discord" brings
      // a longer one of its own.
      std::string label = button.label.empty() ? button.text : button.label;
      actions.append(el("button",
                        {{"type", "button"},
                         {"class", "account-terminal__action"},
                         {"aria-label", label},
                         {"onclick", [action = std::move(button.action)] { action(); }}},
                        {button.text}));
    }
    screen.append(actions);
  }
  setRoot(screen);
  // The terminal ends the window's life: it replaces whatever the stage still holds.
  platform.dom.replaceChildren(stage, {});
  // Mounting has to follow the clearing above, which would otherwise remove this screen as well.
  mount(adopt(stage));
}

std::unique_ptr<TerminalScreen> showTerminal(Platform& platform, NodeId stage, const std::string& title,
                                             const std::string& text, bool retry) {
  std::vector<TerminalScreen::Button> buttons;
  if (retry) buttons.push_back({"Try again", "", [&platform] { platform.page.reload(); }});
  return std::make_unique<TerminalScreen>(platform, stage, title, text, std::move(buttons));
}

std::unique_ptr<TerminalScreen> showSessionFailure(Platform& platform, NodeId stage, const std::string& error) {
  // The two tests may share a hyphen: "browser-unavailable" passes both, while "browser-timeout"
  // fails the second and gets the can't-reach screen.
  bool browserLacksKeys = error.starts_with("browser-") && error.ends_with("-unavailable");
  if (browserLacksKeys) return showTerminal(platform, stage, kBrowserCantHoldTitle, kBrowserCantHoldText, true);
  return showTerminal(platform, stage, kCantReachTitle, kCantReachText, true);
}

// Every status other than "permanently_banned" gets the timed wording, so this expects an account
// already known to be suspended.
std::string suspensionText(Platform& platform, const Account& account) {
  std::string noun = isInHost(platform) ? "installation" : "browser identity";
  std::string text;
  if (account.status == "permanently_banned") {
    text = "This " + noun + " has been permanently suspended.";
  } else {
    // Stays in the sentence when `banUntil` is absent or cannot be parsed.
    std::string end = "the stated time";
    if (account.banUntil)
      if (std::optional<double> until = parseIsoInstant(*account.banUntil))
        end = platform.intl.formatDate(*until, DateStyle::LocalDateTime);
    text = "This " + noun + " is suspended until " + end + ".";
  }
  // A reference of nothing but whitespace is treated as none, which avoids a dangling "Reference:"
  // at the end.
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
  // The address is copied into the handler because the local string is gone by the time of a
  // click.
  buttons.push_back({"Open Discord", "Open support on Discord (" + community + ")",
                     [&platform, community] { openOutsideAddress(platform, community); }});
  return std::make_unique<TerminalScreen>(platform, stage, kSuspendedTitle, suspensionText(platform, account),
                                          std::move(buttons));
}

}  // namespace lanternby
