// The settings panel and the profile chip that opens it: a summary of the user (face, name, flag,
// city and local time) and the sections "Your profile", "Preferences", "Privacy & safety" and
// "Account", with the brand mark and the version in the footer. One panel lives for the whole
// run of the room window.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "interface/core/api/api_client.h"
#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/people/mute_dialog.h"
#include "interface/people/personal_mutes.h"
#include "interface/people/profile_editor.h"
#include "interface/people/public_profile.h"
#include "interface/social/conversations_api.h"

namespace lanternby {

class ProfilePanel : public ui::Region {
 public:
  struct Services {
    Platform& platform;
    ApiClient& api;
    AuthSessionManager& auth;
    ProfilesApi& profiles;
    PersonalMutes& mutes;
    UpdateReadiness* readiness = nullptr;
  };
  ProfilePanel(Services services, NodeId parent, const LocalIdentity& identity,
               std::function<void(const LocalIdentity&)> identityChanged, bool openAtStart);
  ~ProfilePanel() override;

  void open();
  void close(bool focusChip = false);
  void setContext(std::string_view context);  // "room" or "lobby"
  bool isOpen() const { return m_open; }
  std::string view() const { return m_view; }

 private:
  void drawChip();
  void show(std::string view);
  ui::Element header(std::string_view title, bool withBack);
  ui::Element footer(ui::Region& v);
  void goBack();
  std::function<void()> backAction() const;
  ui::Element sectionMenu(ui::Region& v, std::string_view label,
                          std::initializer_list<std::pair<const char*, const char*>> entries);
  void buildSummary(ui::Region& v, ui::Element content);
  void buildPreferences(ui::Region& v, ui::Element content);
  void buildPrivacy(ui::Region& v, ui::Element content);
  void buildMuted(ui::Region& v, ui::Element content);
  void buildBlocked(ui::Region& v, ui::Element content);
  void buildAccount(ui::Region& v, ui::Element content);
  void buildDelete(ui::Region& v, ui::Element content);
  void openEditor();
  void focusLater(ui::Element element);
  std::string requestPolicy() const;

  Services m_services;
  LocalIdentity m_identity;
  std::function<void(const LocalIdentity&)> m_identityChanged;
  std::string m_context = "lobby";
  std::string m_view = "summary";
  std::optional<bool> m_historyVisible;
  bool m_open = false;
  std::uint64_t m_generation = 0;
  std::string m_version;
  social::ConversationsApi m_conversations;

  ui::Element m_chip, m_chipAvatarSlot, m_chipName, m_panel, m_content, m_closeButton, m_backButton;
  ui::Region m_chipFace;
  ui::Region m_viewRegion;
  std::unique_ptr<ProfileEditor> m_editor;
  std::unique_ptr<MuteDialog> m_muteDialog;
  OwnLinks m_ownLinks;
  Registration m_blocker;
  Liveness m_liveness;
};

}  // namespace lanternby
