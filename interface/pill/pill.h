// The pill window's badge: how many people are in the user's place and what the user is doing
// there and for how long. It keeps its own presence connection and only ever watches: the place
// the room window last entered (read once, at start), or the lobby's counts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/presence/presence_client.h"
#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr double kOwnLineRefreshMs = 20000;

class Pill : public ui::Region {
 public:
  // Builds the badge into the container and starts watching.
  Pill(Platform& platform, NodeId container, AuthSessionManager& auth);
  ~Pill() override;

 private:
  void adjustCount(int step);
  void setOwn(const presence::Occupant& occupant);
  void clearOwn();
  void renderOwnLine();

  Platform& m_platform;
  ui::Element m_here, m_mine;
  presence::PresenceClient m_presence;
  std::optional<double> m_ownSince;
  std::optional<ActivityKind> m_ownKind;
  std::string m_ownId;
};

}  // namespace lanternby
