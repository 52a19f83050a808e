// The browser build's side of updates: the deployed build's record ("/web-version.json") and a
// reload into it. WebUpdater is what the web card asks; pageWebUpdater reads the record over
// HTTP and reloads the page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "interface/platform/platform.h"

namespace lanternby::update {

struct WebBuildRecord {
  std::string buildId;  // trimmed, 1 to 160 characters
  std::optional<std::string> version;
  std::optional<std::string> generatedAt;
};

// The record, or "invalid-web-build-record" when the text is not one.
Result<WebBuildRecord> readWebBuildRecord(std::string_view text);

class WebUpdater {
 public:
  virtual ~WebUpdater() = default;
  // The deployed build's record; nothing when the answer held no valid record.
  virtual void check(std::function<void(Result<std::optional<WebBuildRecord>>)> done) = 0;
  // Tells the page it is about to reload for an update ("lanternby-web-update-reload", so the
  // presence client leaves properly), then reloads.
  virtual void reload() = 0;
};

std::unique_ptr<WebUpdater> pageWebUpdater(Platform& platform);

}  // namespace lanternby::update
