// A person's public profile: name, face, flag, city, when they arrived, their links and a little
// history. The view is used in a pane over the room (close mode) and inside the conversation
// window (back mode); the pane is the room's modal dialog around it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/core/ui/region.h"
#include "interface/people/public_profile.h"
#include "interface/platform/platform.h"

namespace lanternby {

// Opens the address in the system's browser inside the host, or in a new tab without opener.
void openProfileLink(Platform& platform, std::string_view address);

class ProfileView : public ui::Region {
 public:
  struct Options {
    ProfilesApi* api = nullptr;  // borrowed
    bool closeMode = true;       // a close button; otherwise a back button
    std::string backLabel = "Back";
    std::function<void()> onBack;
    std::function<void()> onMessage;  // offers "Message" when set
  };
  ProfileView(Platform& platform, std::string accountId, Options options);

  // Loads again without the placeholder.
  void refresh();
  ui::Element headerButton() const { return m_headerButton; }

 private:
  void load(bool placeholder);
  void showProfile(const PublicProfile& profile);
  void showUnavailable();
  ui::Element buildContent(ui::Region& v, const PublicProfile& profile);
  ui::Element buildHistory(ui::Region& v, const ProfileHistory& history);

  Platform& m_platform;
  std::string m_accountId;
  Options m_options;
  ui::Element m_body;
  ui::Element m_headerButton;
  ui::Region m_content;  // what fills the body
  std::uint64_t m_load = 0;
  Liveness m_liveness;
};

// The profile view in a modal pane over the room.
class ProfilePane : public ui::Region {
 public:
  struct Options {
    ProfilesApi* api = nullptr;
    std::function<void()> onMessage;  // offered when set; the pane closes first
    std::function<void()> onClose;
    std::function<void()> restoreFocus;
  };
  ProfilePane(Platform& platform, NodeId roomRoot, std::string accountId, Options options);
  ~ProfilePane() override;

  void close();
  bool isOpen() const { return m_open; }

 private:
  Platform& m_platform;
  Options m_options;
  std::unique_ptr<ProfileView> m_view;
  bool m_open = true;
};

}  // namespace lanternby
