// FakePage: the page's window as settable values. The setters that a browser would announce
// also send the event through the FakeDom, on the target the page listens to:
//   setOnline       "online" / "offline" on the window
//   setWindowSize   "resize" on the window
//   setHidden       "visibilitychange" on the document (and documentHidden())
//   setWindowFocus  "focus" / "blur" on the window (and documentHasFocus())
//   pageHide/Show   "pagehide" / "pageshow" on the window, with persisted
// Media queries answer from setMedia(); an unknown query does not match. Queries are compared
// with runs of white space collapsed and in lower case.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_dom.h"
#include "interface/platform/page.h"

namespace lanternby {

class FakePage final : public Page {
 public:
  explicit FakePage(FakeDom& dom);
  ~FakePage() override;

  PageLocation location() override { return m_location; }
  void reload() override { ++m_reloads; }
  void openInNewTab(std::string_view url) override { m_opened.emplace_back(url); }
  bool isOnline() override { return m_online; }
  std::string userAgent() override { return m_userAgent; }
  std::vector<std::string> languages() override { return m_languages; }
  Size windowSize() override { return m_windowSize; }
  double devicePixelRatio() override { return m_devicePixelRatio; }
  std::optional<VisualViewport> visualViewport() override { return m_visualViewport; }
  Registration onVisualViewportChange(std::function<void()> callback) override;
  bool matchesMedia(std::string_view query) override;
  Registration watchMedia(std::string_view query, std::function<void(bool matches)> callback) override;
  void log(std::string_view text) override { m_log.emplace_back(text); }

  // --- test controls ---
  // Sets the address; false (and nothing changes) when it does not parse.
  bool setLocation(std::string_view url);
  void setOnline(bool online);
  void setWindowSize(Size size);
  void setDevicePixelRatio(double ratio) { m_devicePixelRatio = ratio; }
  void setVisualViewport(std::optional<VisualViewport> viewport);  // notifies the watchers
  void setMedia(std::string_view query, bool matches);             // notifies on a change
  void setHidden(bool hidden);
  void setWindowFocus(bool focused);
  void pageHide(bool persisted);
  void pageShow(bool persisted);
  void setUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }
  void setLanguages(std::vector<std::string> languages) { m_languages = std::move(languages); }

  int reloadCount() const { return m_reloads; }
  const std::vector<std::string>& openedUrls() const { return m_opened; }
  const std::vector<std::string>& logLines() const { return m_log; }
  std::size_t mediaWatcherCount() const { return m_mediaWatchers.size(); }
  std::size_t visualViewportWatcherCount() const { return m_viewportWatchers.size(); }

 private:
  struct MediaWatcher {
    std::string query;
    std::shared_ptr<std::function<void(bool)>> callback;
  };
  void send(NodeId target, std::string_view type, bool persisted = false);
  static std::string normalized(std::string_view query);

  FakeDom& m_dom;
  PageLocation m_location;
  bool m_online = true;
  std::string m_userAgent =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
  std::vector<std::string> m_languages{"en-US", "en"};
  Size m_windowSize{1280, 800};
  double m_devicePixelRatio = 1;
  std::optional<VisualViewport> m_visualViewport = VisualViewport{0, 0, 1280, 800, 1};
  std::map<std::string, bool> m_media;
  std::map<std::uint32_t, MediaWatcher> m_mediaWatchers;
  std::map<std::uint32_t, std::shared_ptr<std::function<void()>>> m_viewportWatchers;
  std::uint32_t m_nextWatcher = 1;
  int m_reloads = 0;
  std::vector<std::string> m_opened;
  std::vector<std::string> m_log;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby
