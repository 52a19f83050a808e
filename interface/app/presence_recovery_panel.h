// The panel that tells the user, in a room or in the lobby, that the list of people cannot be
// kept up to date, and offers "Try again" (and, in a room, "Back to Places").
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "interface/core/presence/connectivity_monitor.h"
#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

enum class RecoveryContext { Room, Lobby };

// What the panel shows for a status: nothing (hidden), or a title, a detail and whether the
// actions are offered.
struct RecoveryView {
  std::string title;
  std::string detail;
  bool actions = false;
  bool operator==(const RecoveryView&) const = default;
};
std::optional<RecoveryView> recoveryView(RecoveryContext context, const presence::ConnectivityStatus& status);

class PresenceRecoveryPanel : public ui::Region {
 public:
  struct Options {
    RecoveryContext context = RecoveryContext::Lobby;
    std::function<void()> onRetry;
    std::function<void()> onBack;  // "Back to Places" only when given
  };

  PresenceRecoveryPanel(Platform& platform, NodeId container, Options options);

  void update(const presence::ConnectivityStatus& status);
  // The data received does not fit the local data files; stays until the next status.
  void incompatible();
  void destroy();

 private:
  void show(const RecoveryView& view, std::string_view state);

  ui::Element m_title, m_detail, m_actions;
  Options m_options;
  bool m_destroyed = false;
};

}  // namespace lanternby
