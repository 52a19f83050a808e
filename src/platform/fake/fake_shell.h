// A shell for tests: windows that record what was done to them, a tray whose items a test chooses,
// a manual clock for timers, and a main-thread queue the test drains.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../shell.h"

namespace lanternby::platform {

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(WindowOptions options) : m_options(std::move(options)), m_visible(m_options.visible) {}

  const std::string& label() const override { return m_options.label; }
  bool show() override;
  bool hide() override;
  bool unminimize() override;
  bool focus() override;
  std::optional<bool> isVisible() const override;
  bool startDragging() override;
  void evaluateScript(const std::string& script) override { m_scripts.push_back(script); }
  void setDocumentStartScripts(const std::vector<std::string>& scripts) override {
    m_options.documentStartScripts = scripts;
  }

  // As created, with the document-start scripts as they stand now.
  const WindowOptions& options() const { return m_options; }
  bool visible() const { return m_visible; }
  bool minimized() const { return m_minimized; }
  bool focused() const { return m_focused; }
  // Every show, hide, unminimize, focus and drag in order, as words.
  const std::vector<std::string>& actions() const { return m_actions; }
  const std::vector<std::string>& scripts() const { return m_scripts; }
  void clearRecords() {
    m_actions.clear();
    m_scripts.clear();
  }

  void setMinimizedForTesting(bool minimized) { m_minimized = minimized; }
  void setVisibilityUnknownForTesting(bool unknown) { m_visibilityUnknown = unknown; }

 private:
  WindowOptions m_options;
  bool m_visible;
  bool m_minimized = false;
  bool m_focused = false;
  bool m_visibilityUnknown = false;
  std::vector<std::string> m_actions;
  std::vector<std::string> m_scripts;
};

class FakeShell final : public Shell {
 public:
  FakeShell() = default;

  // Calls onReady and returns; the test then drives the run by hand. The result of onReady is kept.
  Result<int> run(const ShellOptions&, ShellDelegate&) override;
  Window* createWindow(const WindowOptions&) override;
  Result<void> createTray(const TrayOptions&) override;
  void requestExit(int code) override;
  void postToMainThread(std::function<void()>) override;
  bool isMainThread() const override;
  TimerId startTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()>) override;
  void cancelTimer(TimerId) override;
  int windowControlsWidth() const override { return 90; }
  Result<void> openExternalUrl(const std::string& url) override;
  std::filesystem::path executablePath() const override { return m_executablePath; }
  Error relaunch(const std::filesystem::path& executable) override;

  // --- for tests ---
  void setExecutablePathForTesting(std::filesystem::path path) { m_executablePath = std::move(path); }
  // Runs everything posted to the main thread so far (and what that posts in turn).
  // Call from the thread that created the shell.
  void runPosted();
  // Moves the clock on, firing due timers in time order.
  void advance(std::chrono::milliseconds);
  std::chrono::milliseconds now() const { return m_now; }
  std::size_t activeTimerCount() const { return m_timers.size(); }
  // What the platform would do on these user actions.
  void chooseTrayItem(std::string_view id);
  void closeWindow(std::string_view label);  // the close button
  void reopen();                             // a second launch
  void loadPage(std::string_view label);     // a new document commits
  void postFromPage(std::string_view label, std::string_view message, std::string_view pageUri);
  SchemeResponse fetch(std::string_view scheme, SchemeRequest);

  FakeWindow* window(std::string_view label);
  const std::optional<TrayOptions>& tray() const { return m_tray; }
  const ShellOptions& options() const { return m_options; }
  std::optional<Result<void>> readyResult() const { return m_readyResult; }
  // The exit code once an exit request was let through.
  std::optional<int> exitCode() const { return m_exitCode; }
  std::optional<std::chrono::milliseconds> exitTime() const { return m_exitTime; }
  const std::vector<int>& exitRequests() const { return m_exitRequests; }
  const std::vector<std::string>& openedUrls() const { return m_openedUrls; }
  int relaunchCount() const { return m_relaunchCount; }
  void setTrayFailsForTesting(bool fails) { m_trayFails = fails; }

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::chrono::milliseconds period;
    bool repeating;
    std::function<void()> callback;
  };

  ShellOptions m_options;
  ShellDelegate* m_delegate = nullptr;
  std::vector<std::unique_ptr<FakeWindow>> m_windows;
  std::optional<TrayOptions> m_tray;
  std::optional<Result<void>> m_readyResult;
  std::optional<int> m_exitCode;
  std::optional<std::chrono::milliseconds> m_exitTime;
  std::vector<int> m_exitRequests;
  std::vector<std::string> m_openedUrls;
  std::filesystem::path m_executablePath = "/opt/lanternby/lanternby";
  int m_relaunchCount = 0;
  bool m_trayFails = false;
  std::thread::id m_mainThread = std::this_thread::get_id();  // the thread that made the shell

  std::mutex m_postedLock;
  std::vector<std::function<void()>> m_posted;

  std::chrono::milliseconds m_now{0};
  TimerId m_nextTimer = 1;
  std::map<TimerId, Timer> m_timers;
};

}  // namespace lanternby::platform
