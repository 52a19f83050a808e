/*
 * Takes a release from check to relaunch and shows a card where the person has to decide or be
 * told. check() asks the updater, checked() downloads what was found, and reevaluate() then
 * chooses between a card, no card and a silent install. m_handle and m_downloaded say how far the
 * release has come, and m_installing keeps other work off it. Result callbacks first test a
 * liveness token, and those of downloads also a generation number, so that late answers are
 * dropped.
 */
#include "native_update_card.h"

#include <cmath>

#include "dismissals.h"
#include "interface/core/host/host.h"

namespace lanternby::update {

namespace {

constexpr char kCheckUpdateEvent[] = "lanternby-check-update";
constexpr char kCheckUpdateBackgroundEvent[] = "lanternby-check-update-background";

using Kind = CardButton::Kind;

}  // namespace

NativeUpdateCard::NativeUpdateCard(Platform& platform, NodeId container, std::unique_ptr<NativeUpdater> updater,
                                   CardOptions options)
    : m_platform(platform),
      m_updater(std::move(updater)),
      m_view(platform, container, UpdateCardView::Flavour::Native),
      m_timers(platform.scheduler) {
  m_nativeEvents += listenNative(platform, kCheckUpdateEvent, [this] { checkNow(); });
  // A background check that fails or finds nothing shows no card, unless an update is required.
  m_nativeEvents += listenNative(platform, kCheckUpdateBackgroundEvent, [this] { check(false, false); });
  if (options.automatic)
    m_automatic = std::make_unique<AutomaticChecks>(platform, options.timing, [this] { check(false, false); });
}

NativeUpdateCard::~NativeUpdateCard() = default;

void NativeUpdateCard::checkNow() { check(true, false); }

void NativeUpdateCard::requireUpdate(const std::optional<std::string>& minimumVersion) {
  // A call without a version keeps the one named earlier.
  if (minimumVersion) m_minimumVersion = minimumVersion;
  check(false, true);
}

void NativeUpdateCard::setNotificationDeferred(bool deferred) {
  if (deferred == m_deferred) return;
  m_deferred = deferred;
  // A required update ignores the deferral, but the new value is stored all the same.
  if (m_required) return;
  if (deferred) {
    m_view.hide();
  } else {
    reevaluate();
  }
}

void NativeUpdateCard::setRoomActive(bool active) {
  if (active == m_roomActive) return;
  m_roomActive = active;
  // Leaving the room can start a silent install right away, if a downloaded update is waiting.
  if (!m_required) reevaluate();
}

void NativeUpdateCard::check(bool userInitiated, bool required) {
  if (required) m_required = true;
  if (m_checking) {
    // A request during a running check joins it: if the person asks while a background check is
    // out, its answer is reported to them.
    m_checkUserInitiated |= userInitiated;
    m_checkRequired |= required;
    return;
  }
  // A downloaded update is answer enough, unless "Later" put it off: then a newer release may
  // have come out meanwhile, and the check goes on to ask.
  if (m_handle && m_downloaded) {
    bool putOff = dismissedRecently(m_platform.storage, nativeDismissalKey(m_handle->release().version),
                                    m_platform.clock.nowMs());
    if (required) return showReady();
    // While an install runs, reevaluate() does nothing, so this also keeps a new check from
    // starting.
    if (!putOff || m_installing) return reevaluate();
  }
  m_checking = true;
  m_checkUserInitiated = userInitiated;
  m_checkRequired = required;
  auto alive = m_liveness.token();
  m_updater->check([this, alive](Result<std::unique_ptr<UpdateHandle>> found) {
    if (alive.isAlive()) checked(std::move(found));
  });
}

void NativeUpdateCard::checked(Result<std::unique_ptr<UpdateHandle>> found) {
  m_checking = false;
  // Both flags are taken and cleared before any return, so they cannot leak into the next check.
  bool userInitiated = std::exchange(m_checkUserInitiated, false);
  bool required = std::exchange(m_checkRequired, false) || m_required;
  if (m_installing) return;  // an install (or the try after a failed one) is under way with its own
  if (!found) {
    if (userInitiated || required) showCheckFailed();
    return;
  }
  std::unique_ptr<UpdateHandle> handle = std::move(found).value();
  // An empty handle means there is no newer release. When one is required that is a failure, not
  // good news.
  if (!handle) {
    if (required) {
      showCheckFailed();
    } else if (userInitiated) {
      showUpToDate();
    }
    return;
  }
  // The same release again: keep the one already downloaded (the new handle closes).
  if (m_handle && m_downloaded && m_handle->release().version == handle->release().version) return reevaluate();

  m_handle = std::move(handle);
  m_downloaded = false;
  // m_checking is already false during the download, so another check may replace the handle. The
  // first download then holds generation 1 against 2, and its result is ignored.
  std::uint64_t generation = ++m_handleGeneration;
  auto alive = m_liveness.token();
  m_handle->download({}, [this, alive, generation, userInitiated, required](Result<void> downloaded) {
    if (!alive.isAlive() || generation != m_handleGeneration) return;
    if (!downloaded) {
      // Without a handle, the next check starts afresh.
      forgetUpdate();
      if (userInitiated || required) showCheckFailed();
      return;
    }
    m_downloaded = true;
    reevaluate();
  });
}

// The order matters: a required update goes before the deferral, and the deferral before the room.
// "Later" is looked up only while a room is active; outside one the update installs without
// asking.
void NativeUpdateCard::reevaluate() {
  if (m_installing || !m_handle || !m_downloaded) return;
  if (m_required) return showReady();
  if (m_deferred) return m_view.hide();
  if (m_roomActive) {
    if (dismissedRecently(m_platform.storage, nativeDismissalKey(m_handle->release().version),
                          m_platform.clock.nowMs())) {
      m_view.hide();
    } else if (!m_view.shown()) {
      // Only when no card is up, so a message already shown, such as a failed install, is not
      // replaced.
      showReady();
    }
    return;
  }
  m_view.hide();
  installSilently();
}

void NativeUpdateCard::installSilently() {
  if (!m_handle || !m_downloaded || m_required || m_deferred || m_roomActive || m_installing) return;
  m_view.hide();
  install(true);
}

void NativeUpdateCard::downloadThenInstallSilently() {
  if (m_installing) return;
  // withRelease() clears m_installing before it calls back; otherwise the second pass would stop
  // at the first line.
  if (!m_handle) return withRelease([this] { downloadThenInstallSilently(); }, true);
  if (m_downloaded) return install(true);
  // Makes the result of a background download still running on this handle count as stale.
  std::uint64_t generation = ++m_handleGeneration;
  auto alive = m_liveness.token();
  // Set during the download as well, so that checked() cannot swap the handle underneath it.
  m_installing = true;
  m_handle->download({}, [this, alive, generation](Result<void> downloaded) {
    if (!alive.isAlive() || generation != m_handleGeneration) return;
    m_installing = false;
    // The handle is kept, so "Try again" downloads from the same release without a new check.
    if (!downloaded) return showInstallFailed(true);
    m_downloaded = true;
    install(true);
  });
}

void NativeUpdateCard::install(bool silent) {
  m_installing = true;
  auto alive = m_liveness.token();
  m_handle->install([this, alive, silent](Result<void> installed) {
    if (!alive.isAlive()) return;
    if (!installed) {
      // What the host refused (bytes that do not match their signature, a broken archive) would be
      // refused again, and the release may have been published anew since the check: the next try
      // asks for the release again and downloads it afresh.
      m_installing = false;
      forgetUpdate();
      return showInstallFailed(silent);
    }
    // This callback is for errors only; until one comes, m_installing stays set. The downloaded
    // update is kept, so a retry goes straight to installing.
    m_updater->relaunch([this, alive, silent](const Error&) {
      if (!alive.isAlive()) return;
      m_installing = false;
      showInstallFailed(silent);
    });
  });
}

void NativeUpdateCard::restartNow() {
  if (m_installing) return;
  m_view.freezeButtons(m_handle && m_downloaded ? "Installing…" : "Downloading…");
  withRelease([this] { downloadAndInstallWithProgress(); }, false);
}

// Runs next at once when a handle exists, and otherwise after a check. Here finding no release is
// a failure, because an install was asked for.
void NativeUpdateCard::withRelease(std::function<void()> next, bool silent) {
  if (m_handle) return next();
  m_installing = true;  // no other check or install starts meanwhile
  auto alive = m_liveness.token();
  m_updater->check([this, alive, next = std::move(next), silent](Result<std::unique_ptr<UpdateHandle>> found) {
    if (!alive.isAlive()) return;
    m_installing = false;
    if (!found || !found.value()) return showInstallFailed(silent);
    m_handle = std::move(found).value();
    m_downloaded = false;
    ++m_handleGeneration;
    next();
  });
}

void NativeUpdateCard::downloadAndInstallWithProgress() {
  auto installNow = [this] {
    m_view.freezeButtons("Installing…");
    m_view.showProgress(1.0, "Opening the new version…");
    install(false);
  };
  if (m_downloaded) return installNow();

  struct Counts {
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
  };
  // Shared, because both callbacks use the counts after this function has returned.
  auto counts = std::make_shared<Counts>();
  DownloadProgress progress;
  progress.started = [this, counts](std::optional<std::uint64_t> total) {
    // A total of 0 is treated as unknown, which also keeps it out of the division below.
    counts->total = total && *total > 0 ? total : std::nullopt;
    m_view.showProgress(counts->total ? std::optional(0.0) : std::nullopt, "Downloading the update…");
  };
  progress.received = [this, counts](std::uint64_t chunk) {
    counts->received += chunk;
    if (!counts->total) return m_view.showProgress(std::nullopt, "Downloading the update…");
    // 250 of 1000 bytes give 0.25, shown as 25%.
    double fraction = static_cast<double>(counts->received) / static_cast<double>(*counts->total);
    long percent = std::lround(fraction * 100);
    m_view.showProgress(fraction, "Downloading · " + std::to_string(percent) + "%");
  };
  progress.finished = [this] { m_view.showProgress(1.0, "Download complete"); };
  std::uint64_t generation = ++m_handleGeneration;
  auto alive = m_liveness.token();
  m_installing = true;  // nothing else may start on this handle meanwhile
  m_handle->download(std::move(progress), [this, alive, generation, installNow](Result<void> downloaded) {
    if (!alive.isAlive() || generation != m_handleGeneration) return;
    // Cleared so that a failure leaves the card free to retry; installNow() sets it again.
    m_installing = false;
    if (!downloaded) return showInstallFailed(false);
    m_downloaded = true;
    installNow();
  });
}

void NativeUpdateCard::forgetUpdate() {
  // Remembered for the "Later" button of the failed-install card, which needs the version after
  // the handle is gone. A second call without a handle leaves it in place.
  if (m_handle) m_forgottenVersion = m_handle->release().version;
  m_handle.reset();
  m_downloaded = false;
  ++m_handleGeneration;
}

void NativeUpdateCard::present(CardContent content) {
  // Otherwise the timer of an earlier "up to date" card could hide the new one.
  m_timers.clear();
  m_view.show(std::move(content));
}

void NativeUpdateCard::showReady() {
  if (!mayShow() || !m_handle) return;
  CardContent card{"An update is ready",
                   m_required ? "Restart Lanternby to return to your place with the required update."
                              : "Restart when you’re ready. You’ll return to your place automatically.",
                   {}};
  // A required update can't be put off, so "Restart now" is its only button.
  if (!m_required) {
    card.buttons.push_back({"Later", Kind::Quiet, [this] {
                              // The handle is tested on the click, since it may have been dropped
                              // while the card was up.
                              if (m_handle)
                                dismiss(m_platform.storage, nativeDismissalKey(m_handle->release().version),
                                        m_platform.clock.nowMs());
                              m_view.hide(true);
                            }});
  }
  card.buttons.push_back({"Restart now", Kind::Primary, [this] { restartNow(); }});
  present(std::move(card));
}

void NativeUpdateCard::showUpToDate() {
  if (!mayShow()) return;
  present({"You’re up to date.",
           "You already have the newest version.",
           {{"Close", Kind::Quiet, [this] { m_view.hide(true); }}}});
  // Set after present(), which clears the timers.
  m_timers.after(kUpToDateShownMs, [this] { m_view.hide(); });
}

void NativeUpdateCard::showCheckFailed() {
  if (!mayShow()) return;
  CardContent card;
  if (m_required) {
    card.title = "The update is not reachable yet.";
    card.copy = "Lanternby " + m_minimumVersion.value_or("needs a newer version") +
                ", but the release service could not be reached.";
  } else {
    card.title = "Couldn’t check for updates.";
    card.copy = "Your room is unchanged. Check your connection and try once more.";
    card.buttons.push_back({"Not now", Kind::Quiet, [this] { m_view.hide(true); }});
  }
  // Counts as asked for by the person, so another failure is shown again and not swallowed.
  card.buttons.push_back({"Try again", Kind::Primary, [this] { check(true, m_required); }});
  present(std::move(card));
}

// The flag says which path failed, and "Try again" returns to it: silently without progress, or
// through restartNow() with it.
void NativeUpdateCard::showInstallFailed(bool silent) {
  if (!mayShow()) return;
  CardContent card{"Couldn’t finish the update.", "", {}};
  if (silent) {
    card.copy = "Your place is untouched. Check your connection and try once more.";
    card.buttons.push_back({"Later", Kind::Quiet, [this] {
                              // Drops the release and silences its version for the hour, so the
                              // next check downloads it anew.
                              forgetUpdate();
                              if (!m_forgottenVersion.empty())
                                dismiss(m_platform.storage, nativeDismissalKey(m_forgottenVersion),
                                        m_platform.clock.nowMs());
                              m_view.hide(true);
                            }});
    card.buttons.push_back({"Try again", Kind::Primary, [this] {
                              m_view.hide();
                              downloadThenInstallSilently();
                            }});
  } else {
    card.copy = "Your room is untouched. Check your connection and try once more.";
    // "Not now" only closes the card: no dismissal is stored, unlike "Later" above.
    if (!m_required) card.buttons.push_back({"Not now", Kind::Quiet, [this] { m_view.hide(true); }});
    card.buttons.push_back({"Try again", Kind::Primary, [this] { restartNow(); }});
  }
  present(std::move(card));
}

}  // namespace lanternby::update
