// The page and its window: location, navigation, online state, the viewport and media queries,
// and the console. Lifecycle events (visibilitychange, pagehide, pageshow, online, offline,
// focus, blur, resize) are listened to through Dom::listen on kWindowTarget / kDocumentTarget.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dom.h"
#include "registration.h"

namespace lanternby {

struct PageLocation {
  std::string href, origin, protocol, host, hostname, port, pathname, search, hash;
  // The query parameters in order, decoded.
  std::vector<std::pair<std::string, std::string>> query;

  std::optional<std::string> queryParam(std::string_view name) const {
    for (const auto& [key, value] : query)
      if (key == name) return value;
    return std::nullopt;
  }
  bool hasQueryParam(std::string_view name) const { return queryParam(name).has_value(); }
};

struct VisualViewport {
  double offsetLeft = 0, offsetTop = 0, width = 0, height = 0, scale = 1;
};

class Page {
 public:
  virtual ~Page() = default;
  virtual PageLocation location() = 0;
  virtual void reload() = 0;
  virtual void openInNewTab(std::string_view url) = 0;  // without opener and referrer
  virtual bool isOnline() = 0;
  virtual std::string userAgent() = 0;
  virtual std::vector<std::string> languages() = 0;  // the device's preferred languages

  virtual Size windowSize() = 0;  // innerWidth, innerHeight
  virtual double devicePixelRatio() = 0;
  virtual std::optional<VisualViewport> visualViewport() = 0;
  virtual Registration onVisualViewportChange(std::function<void()> callback) = 0;
  virtual bool matchesMedia(std::string_view query) = 0;
  virtual Registration watchMedia(std::string_view query, std::function<void(bool matches)> callback) = 0;

  // console.log, and only when the page address carries the query parameter "diag" (the adapter
  // checks, so no caller can log outside diagnostics).
  virtual void log(std::string_view text) = 0;
};

}  // namespace lanternby
