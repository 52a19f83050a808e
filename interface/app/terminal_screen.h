// The screens that end a window's life until it is reloaded: the service cannot be reached, this
// browser cannot hold an identity, the account is deleted or suspended, an update is required.
// Each replaces the whole stage with a heading, a paragraph and optional buttons.
#pragma once

#include <memory>
#include <string>

#include "interface/core/auth/account.h"
#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr char kCantReachTitle[] = "Can’t reach Lanternby";
inline constexpr char kCantReachText[] = "Check your connection, then try again.";
inline constexpr char kBrowserCantHoldTitle[] = "This browser can’t hold your place yet";
inline constexpr char kBrowserCantHoldText[] = "Try the current version of Safari, Chrome, Edge, or Firefox.";
inline constexpr char kSuspendedTitle[] = "Access suspended";

// The terminal screen on the stage. It stays until the page reloads; destroying it removes it.
class TerminalScreen : public ui::Region {
 public:
  struct Button {
    std::string text;
    std::string label;  // accessible label; the text when empty
    std::function<void()> action;
  };

  TerminalScreen(Platform& platform, NodeId stage, const std::string& title, const std::string& text,
                 std::vector<Button> buttons = {});
};

// With retry, a "Try again" button that reloads the page.
std::unique_ptr<TerminalScreen> showTerminal(Platform& platform, NodeId stage, const std::string& title,
                                             const std::string& text, bool retry = false);

// The failed session's screen: the browser one for "browser-…-unavailable", else "Can’t reach".
std::unique_ptr<TerminalScreen> showSessionFailure(Platform& platform, NodeId stage, const std::string& error);

// "This {noun} has been permanently suspended." or "This {noun} is suspended until {end}.", with
// " Reference: {reference}." when there is one. The end is the local date and time.
std::string suspensionText(Platform& platform, const Account& account);

// "Access suspended" with "Check again" (forget the session, then reload) and "Open Discord".
// `forgetSession` is called with the reload to run once it finished.
std::unique_ptr<TerminalScreen> showSuspension(Platform& platform, NodeId stage, const Account& account,
                                               std::function<void(std::function<void()> reload)> forgetSession);

}  // namespace lanternby
