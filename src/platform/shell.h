// The window-shell layer the desktop host is written against.
//
// A backend provides windows that show one web page each, a tray icon with a menu, a run loop whose
// exit requests the host may hold back, posting to the main thread, timers, two URL schemes served by
// the host, link opening and process restart. The host logic (src/main) knows nothing else of the
// platform: the GTK backend (gtk/) runs it on Linux, the fake backend (fake/) runs it in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace lanternby::platform {

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowOptions {
  std::string label;
  std::string url;  // the page the window loads
  std::string title;
  Size size;
  std::optional<Size> minimumSize;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorated = true;
  bool titleBarOverContent = false;  // title bar drawn over the page, title text hidden
  bool transparent = false;
  bool shadow = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  bool visible = true;
  bool centred = false;
  // Injected before any page script, in the top frame only, into every document the window loads.
  std::vector<std::string> documentStartScripts;
};

// A window and the page in it. Owned by the shell; the host borrows it for the life of the run.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool unminimize() = 0;
  virtual bool focus() = 0;
  // Empty when the platform cannot tell.
  virtual std::optional<bool> isVisible() const = 0;
  // Starts moving the window with the pointer, while a button is held.
  virtual bool startDragging() = 0;
  // Runs a script in the top frame of the page; nothing is returned.
  virtual void evaluateScript(const std::string& script) = 0;
  // Replaces the document-start scripts for the documents loaded from now on. Called while a new
  // document commits (onPageCommitted), it reaches the next document, not that one.
  virtual void setDocumentStartScripts(const std::vector<std::string>& scripts) = 0;
};

struct TrayItem {
  std::string id;
  std::string text;
};

struct TrayOptions {
  std::string id;
  std::vector<TrayItem> items;
  std::optional<std::filesystem::path> icon;  // none: the tray icon has no image
};

// One request to a scheme the host serves.
struct SchemeRequest {
  std::string uri;
  std::string method = "GET";
  std::optional<std::string> range;  // the Range header, when the page sent one
};

struct SchemeResponse {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct ShellOptions {
  std::string applicationId;       // one running instance per id; a second launch activates the first
  std::string appScheme;           // serves the pages, and is their origin
  std::string resourceScheme;      // serves local files the host allows
  std::string messageHandlerName;  // window.webkit.messageHandlers.<name>
  std::optional<std::filesystem::path> defaultWindowIcon;
};

enum class ExitDecision { Proceed, Prevent };
enum class CloseDecision { Proceed, Prevent };

// What the host answers. Every call comes on the main thread.
class ShellDelegate {
 public:
  virtual ~ShellDelegate() = default;
  // First activation: the host creates its windows and tray. An error ends the run.
  virtual Result<void> onReady() = 0;
  // A later activation, such as a second launch of the application.
  virtual void onReopen() = 0;
  virtual ExitDecision onExitRequested(int code) = 0;
  virtual CloseDecision onCloseRequested(Window&) = 0;
  virtual void onTrayItem(std::string_view id) = 0;
  // A new document replaced the page of the window; nothing of the old one remains.
  virtual void onPageCommitted(Window&) = 0;
  // A message posted through the handler by any frame of the window's page (the platform cannot
  // tell which); pageUri is the address of the window's top page.
  virtual void onPageMessage(Window&, std::string_view pageUri, std::string_view message) = 0;
  // A request for one of the two schemes, or for a plain http: address that the platform routes to
  // the host (scheme "http"; the GTK backend does so for media elements).
  virtual SchemeResponse onSchemeRequest(std::string_view scheme, const SchemeRequest&) = 0;
};

using TimerId = std::uint64_t;

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs until the application exits and returns its exit code. When another instance with the same
  // application id runs, activates it instead and returns 0. Fails when the platform cannot start.
  virtual Result<int> run(const ShellOptions&, ShellDelegate&) = 0;

  // Only from onReady on. Null when the window cannot be made.
  virtual Window* createWindow(const WindowOptions&) = 0;
  virtual Result<void> createTray(const TrayOptions&) = 0;

  // Thread-safe. Asks the run loop to end with the code; the request passes through onExitRequested.
  virtual void requestExit(int code) = 0;
  // Thread-safe.
  virtual void postToMainThread(std::function<void()>) = 0;
  virtual bool isMainThread() const = 0;
  // Main thread only; the callback runs on the main thread.
  virtual TimerId startTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()>) = 0;
  virtual void cancelTimer(TimerId) = 0;

  // How far from the left edge the platform draws its window buttons over the page of a window whose
  // title bar is over the content (titleBarOverContent), in CSS pixels; 0 when it draws none there.
  virtual int windowControlsWidth() const = 0;

  virtual Result<void> openExternalUrl(const std::string& url) = 0;
  virtual std::filesystem::path executablePath() const = 0;
  // After run returned: replaces this process by a fresh start of `executable` (this one, or the
  // version an update installed) with the same arguments. Returns only on failure.
  virtual Error relaunch(const std::filesystem::path& executable) = 0;
};

}  // namespace lanternby::platform
