// Whether an update prompt may interrupt the user now. Open dialogs, a message being written and
// similar moments hold a named blocker; the registry reflects the state on the document root
// (data-update-prompt = "ready" | "deferred") and announces every change with the window event
// "lanternby-update-prompt-readiness" ({ready, blockers}).
//
// One registry per window, created by the window's start and shared by everything in it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interface/platform/dom.h"
#include "interface/platform/registration.h"

namespace lanternby {

inline constexpr char kUpdatePromptAttribute[] = "data-update-prompt";
inline constexpr char kUpdateReadinessEvent[] = "lanternby-update-prompt-readiness";

// The blocker names in use.
namespace update_blocker {
inline constexpr char kPersonCard[] = "person-card";
inline constexpr char kRoomDialog[] = "room-dialog";
inline constexpr char kMessageActions[] = "message-actions";
inline constexpr char kModerationDialog[] = "moderation-dialog";
inline constexpr char kRoomComposer[] = "room-composer";
inline constexpr char kOnboarding[] = "onboarding";
inline constexpr char kSettings[] = "settings";
}  // namespace update_blocker

struct UpdateReadinessState {
  bool ready = true;
  std::vector<std::string> blockers;  // the names held, in name order
  bool operator==(const UpdateReadinessState&) const = default;
};

class UpdateReadiness {
 public:
  explicit UpdateReadiness(Dom& dom);
  UpdateReadiness(const UpdateReadiness&) = delete;
  UpdateReadiness& operator=(const UpdateReadiness&) = delete;

  // Adds one hold under the name (holds are counted per name). Resetting the registration
  // releases this hold once; later resets do nothing.
  Registration holdUpdateBlocker(std::string_view name);

  // Calls the listener now with the current state and after every change, until the
  // registration ends.
  Registration watchUpdateReadiness(std::function<void(const UpdateReadinessState&)> listener);

  UpdateReadinessState state() const;

 private:
  void release(const std::string& name);
  void changed();
  void applyAttribute(const UpdateReadinessState& state);

  Dom& m_dom;
  std::map<std::string, int> m_holds;
  // Outstanding holds may outlive the registry; they check this before touching it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby
