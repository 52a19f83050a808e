// Page over window, location, navigator, matchMedia and visualViewport, and Intl over the
// browser's Intl and Date.
#pragma once

#include "interface/platform/intl.h"
#include "interface/platform/page.h"

namespace lanternby::web {

// Has no fields, so the wrapper itself remembers nothing between calls. Subscriptions are handed
// back to the caller as a Registration.
class WebPage final : public Page {
 public:
  PageLocation location() override;
  void reload() override;
  void openInNewTab(std::string_view url) override;
  bool isOnline() override;
  std::string userAgent() override;
  std::vector<std::string> languages() override;
  Size windowSize() override;
  double devicePixelRatio() override;
  std::optional<VisualViewport> visualViewport() override;
  // Keep the returned Registration for as long as the callback is wanted; the subscription is tied
  // to it, not to this class.
  Registration onVisualViewportChange(std::function<void()> callback) override;
  bool matchesMedia(std::string_view query) override;
  // The callback is given the match state, so a watcher need not ask matchesMedia again.
  Registration watchMedia(std::string_view query, std::function<void(bool matches)> callback) override;
  void log(std::string_view text) override;
};

class WebIntl final : public Intl {
 public:
  std::optional<std::string> resolvedTimeZone() override;
  // nullopt means there is no answer for this zone and time, which callers can tell apart from an
  // empty list.
  std::optional<std::vector<TimePart>> hourMinuteParts(std::string_view zone, double epochMs) override;
  std::optional<std::string> regionName(std::string_view upperCaseCode) override;
  int compare(std::string_view a, std::string_view b) override;
  std::string formatDate(double epochMs, DateStyle style) override;
  // Returns an optional because no number could stand for failure: 0 is itself a valid time, the
  // epoch.
  std::optional<double> parseDate(std::string_view text) override;
  std::string toLocaleUpperCase(std::string_view text) override;
};

}  // namespace lanternby::web
