// "Your profile": the settings panel's view in which the user edits what others see: photo,
// display name, where they are now, where they are from, and up to four links, edited as a row of
// pills with a small composer that takes a handle or a full https link.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/api/api_client.h"
#include "interface/core/ui/region.h"
#include "interface/people/public_profile.h"

namespace lanternby {

inline constexpr char kSaveFailedText[] = "Some changes could not be saved. Check your connection and try again.";

// The user's own links as the settings panel keeps them between visits.
class OwnLinks {
 public:
  enum class State { NotLoaded, Loading, Loaded, Unavailable };
  State state = State::NotLoaded;
  std::vector<ProfileLink> links;  // when loaded
  // Called when a load ends.
  std::function<void()> onLoaded;

  void load(ProfilesApi& profiles, const std::string& ownId);

 private:
  Liveness m_liveness;
};

class ProfileEditor : public ui::Region {
 public:
  struct Services {
    Platform& platform;
    ApiClient& api;
    AuthSessionManager& auth;
    ProfilesApi& profiles;
  };
  struct Draft {
    std::string name;
    std::optional<std::string> avatarUrl;  // a "data:image/…" address until saved
    std::optional<std::string> place;
    std::optional<std::string> origin;
  };
  ProfileEditor(Services services, const LocalIdentity& identity, OwnLinks& links, std::function<void()> onBack,
                std::function<void(const LocalIdentity&)> onSaved);
  ~ProfileEditor() override;

  ui::Element nameInput() const { return m_name; }

 private:
  enum class Composer { Closed, New, Edit };
  void rebuild();
  void applyFocus();
  ui::Element build();
  ui::Element buildLinks();
  ui::Element buildComposer();
  void readInputs();
  void choosePhoto();
  void openComposer(std::optional<std::size_t> index);
  void closeComposer(bool restoreFocus);
  void composerInput();
  void commitLink();
  void removeLink(std::size_t index);
  void moveLink(std::size_t index, int by);
  void save();
  void saveFailed();
  void linksLoaded();
  std::vector<std::string_view> offeredServices() const;

  Services m_services;
  LocalIdentity m_identity;
  Draft m_draft;
  OwnLinks& m_ownLinks;
  std::vector<ProfileLink> m_links;  // the working list
  std::function<void()> m_onBack;
  std::function<void(const LocalIdentity&)> m_onSaved;
  std::string m_error;
  std::string m_linksError;
  Composer m_composer = Composer::Closed;
  std::optional<std::size_t> m_editing;
  std::string m_chosen;  // "", a handle service's provider, or "other"
  std::string m_composerText;
  bool m_invalid = false;
  bool m_saving = false;
  bool m_loadEndedDuringSave = false;
  std::optional<std::size_t> m_focusPill;
  bool m_focusComposer = false;
  bool m_focusAdd = false;

  ui::Element m_name, m_city, m_country, m_fileInput, m_preview, m_errorLine, m_saveButton;
  ui::Element m_focusAfter;
  ui::Element m_composerInput, m_commit, m_linksErrorLine, m_prefix, m_choiceMark;
  Liveness m_liveness;
};

}  // namespace lanternby
