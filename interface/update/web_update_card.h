// The update card of the browser build: it watches the deployed build and offers a refresh in a
// room, or refreshes once by itself outside one. A version the service requires is offered at
// once, whatever else is open.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "interface/app/screens.h"
#include "native_update_card.h"
#include "update_card_view.h"
#include "web_updater.h"

namespace lanternby::update {

class WebUpdateCard final : public UpdateCard {
 public:
  // An empty `runningBuildId` turns checking off: the card then only shows a required update.
  WebUpdateCard(Platform& platform, NodeId container, std::unique_ptr<WebUpdater> updater,
                std::string runningBuildId, CardOptions options = {});
  ~WebUpdateCard() override;

  void checkNow() override { check(true); }
  void requireUpdate(const std::optional<std::string>& minimumVersion) override;
  void setNotificationDeferred(bool deferred) override;
  void setRoomActive(bool active) override;

 private:
  void check(bool userInitiated);
  void reevaluate();
  void show();
  void reloadOnce();

  Platform& m_platform;
  std::unique_ptr<WebUpdater> m_updater;
  std::string m_runningBuildId;
  UpdateCardView m_view;
  std::optional<std::string> m_newestBuildId;
  bool m_required = false;
  std::optional<std::string> m_minimumVersion;
  bool m_deferred = false;
  bool m_roomActive = true;
  bool m_reloading = false;
  bool m_checking = false;
  std::unique_ptr<AutomaticChecks> m_automatic;
  Liveness m_liveness;
};

}  // namespace lanternby::update
