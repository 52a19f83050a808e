// TopBar: the glass pill at the top of a room. In order: the session chip (what the user is doing,
// which opens their session), the room's sound button, the prompt shown while the user chooses a
// new seat, the button for what happened lately (or, in a room with the conversation rail, the
// one that turns conversations on and off), actions other parts of the room insert, and the
// button that leaves the room. The whole bar moves the window. A second element, the small-screen
// move prompt, follows it (touch screens show it centred under the bar instead of the bar's own).
//
//   TopBar bar(platform, stage, {.conversations = true});
//   bar.onExitClick([this] { confirmLeaving(); });
//   bar.setSession(SessionSummary{"Chapter two", PresenceState::Here, "Work", glyph});
//
// The panels these buttons open are built elsewhere; they attach to the anchors.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/presence_state.h"
#include "interface/platform/platform.h"

namespace lanternby {

// What the session chip shows.
struct SessionSummary {
  std::string label;
  PresenceState presence = PresenceState::Here;
  std::string activityLabel;
  std::span<const std::string_view> activityGlyph;
};

enum class MovePrompt { Choosing, Pending };

class TopBar : public ui::Region {
 public:
  struct Options {
    bool conversations = false;  // the room has the conversation rail
  };

  TopBar(Platform& platform, NodeId container, Options options);
  ~TopBar() override;

  // --- the session chip ---
  ui::Element sessionAnchor() const { return m_chip; }
  // Nothing hides the chip and its separator.
  void setSession(const std::optional<SessionSummary>& summary);
  void setSessionExpanded(bool expanded);

  // --- moving to another seat ---
  // Nothing hides and empties both prompts; `cancel` is what the small-screen cancel button does.
  void setMovePrompt(std::optional<MovePrompt> mode, std::function<void()> cancel = {});

  // --- sound ---
  ui::Element soundAnchor() const { return m_sound; }
  void setSoundMuted(bool muted);

  // --- lately, or conversations ---
  void onLatelyClick(std::function<void()> action) { m_onLately = std::move(action); }
  ui::Element latelyAnchor() const { return m_lately; }
  void setLatelyDot(bool unseen);
  // With the conversation rail only; otherwise they do nothing.
  void setConversationsPresent(bool present);
  void setConversationsOn(bool on);
  void setLatelyExpanded(bool expanded);

  // --- the rest ---
  // Places an element built elsewhere just before the leave button; the returned operation takes
  // it out again (once; later calls do nothing). It also leaves with the bar.
  std::function<void()> insertActionBeforeExit(ui::Element action);
  void onExitClick(std::function<void()> action) { m_onExit = std::move(action); }

  // Removes both elements and the viewport listeners; later calls do nothing.
  void destroy();

  // The small-screen move prompt, for tests.
  ui::Element mobilePromptForTesting() const { return m_mobilePrompt.root(); }

 private:
  void centreMobilePrompt();

  Platform& m_platform;
  Options m_options;
  ui::Element m_chip, m_chipLabel, m_separator, m_sound, m_prompt, m_lately, m_latelyDot, m_exit;
  ui::Region m_chipGlyph;     // replaced when the activity changes
  ui::Region m_soundGlyph;    // replaced when muted changes
  ui::Region m_promptText;    // the bar's prompt content
  ui::Region m_mobilePrompt;  // the small-screen prompt, a sibling of the bar
  ui::Region m_mobileContent;
  const std::string_view* m_shownGlyph = nullptr;
  std::optional<bool> m_muted;
  bool m_latelyExpanded = false;
  bool m_destroyed = false;
  std::function<void()> m_onLately, m_onExit, m_cancelMove;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // for the removal operations handed out
};

}  // namespace lanternby
