/*
 * Adapts a ProfilePanel to the SettingsPanel interface. The mount call turns away a request with
 * no body, then moves the rest into a wrapper that owns the panel and forwards each call to it.
 */
#include "settings_mount.h"

#include "interface/people/profile_panel.h"

namespace lanternby {

namespace {

class MountedSettingsPanel final : public SettingsPanel {
 public:
  // A readiness carried by the request wins over the window's own.
  MountedSettingsPanel(PeopleServices& people, SettingsRequest request)
      : m_panel(ProfilePanel::Services{people.platform(), people.api(), people.auth(), people.profiles(),
                                       people.mutes(), request.readiness ? request.readiness : people.readiness()},
                request.body, request.identity, std::move(request.save), request.openAtStart) {}
  void open() override { m_panel.open(); }
  void setContext(std::string_view context) override { m_panel.setContext(context); }

 private:
  ProfilePanel m_panel;
};

}  // namespace

std::unique_ptr<SettingsPanel> mountSettingsPanel(PeopleServices& people, SettingsRequest request) {
  if (!request.body) return nullptr;
  return std::make_unique<MountedSettingsPanel>(people, std::move(request));
}

}  // namespace lanternby
