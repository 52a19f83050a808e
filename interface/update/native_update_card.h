// The update card inside the desktop host. It finds a newer release (on its own, or when the
// tray's "Check for updates…" asks), downloads it in the background, and then either installs it
// silently and restarts while the user is not in a room, or offers "Restart now" while they are.
// A version the service requires cannot be put off.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "automatic_checks.h"
#include "interface/app/screens.h"
#include "native_updater.h"
#include "update_card_view.h"

namespace lanternby::update {

struct CardOptions {
  bool automatic = true;
  CheckTiming timing;
};

inline constexpr double kUpToDateShownMs = 3'800;

class NativeUpdateCard final : public UpdateCard {
 public:
  NativeUpdateCard(Platform& platform, NodeId container, std::unique_ptr<NativeUpdater> updater,
                   CardOptions options = {});
  ~NativeUpdateCard() override;

  void checkNow() override;
  void requireUpdate(const std::optional<std::string>& minimumVersion) override;
  void setNotificationDeferred(bool deferred) override;
  void setRoomActive(bool active) override;

 private:
  void check(bool userInitiated, bool required);
  void checked(Result<std::unique_ptr<UpdateHandle>> found);
  void reevaluate();
  void installSilently();
  void restartNow();
  // Runs `next` with a release at hand: the one kept, else one asked for afresh (when none comes,
  // the install-failed card of that kind).
  void withRelease(std::function<void()> next, bool silent);
  void downloadAndInstallWithProgress();
  void install(bool silent);
  void downloadThenInstallSilently();
  void forgetUpdate();
  bool mayShow() const { return !m_deferred || m_required; }

  void showReady();
  void showUpToDate();
  void showCheckFailed();
  void showInstallFailed(bool silent);
  void present(CardContent content);

  Platform& m_platform;
  std::unique_ptr<NativeUpdater> m_updater;
  UpdateCardView m_view;
  std::unique_ptr<UpdateHandle> m_handle;
  std::string m_forgottenVersion;         // the version of the last update let go (for "Later")
  std::uint64_t m_handleGeneration = 0;  // tells a finishing download whether its handle is still the one
  bool m_downloaded = false;
  bool m_required = false;
  std::optional<std::string> m_minimumVersion;
  bool m_deferred = false;
  bool m_roomActive = true;  // the start sequence says otherwise at once
  bool m_installing = false;
  // The check in flight, shared by every call made meanwhile.
  bool m_checking = false;
  bool m_checkUserInitiated = false;
  bool m_checkRequired = false;
  ui::Timers m_timers;
  Registrations m_nativeEvents;
  std::unique_ptr<AutomaticChecks> m_automatic;
  Liveness m_liveness;
};

}  // namespace lanternby::update
