/*
 * A shell without a screen, an event loop or a real clock. Window calls change flags and are
 * recorded, and a test plays the user by calling methods that pass events to the delegate given to
 * run(). Posted tasks wait until runPosted() or advance() is called, and timers fire only as
 * advance() moves the fake time, so a test decides when things happen.
 */
#include "fake_shell.h"

#include <algorithm>

namespace lanternby::platform {

bool FakeWindow::show() {
  m_actions.push_back("show");
  m_visible = true;
  return true;
}

// Hiding also takes the focus away; showing does not give it back.
bool FakeWindow::hide() {
  m_actions.push_back("hide");
  m_visible = false;
  m_focused = false;
  return true;
}

bool FakeWindow::unminimize() {
  m_actions.push_back("unminimize");
  m_minimized = false;
  return true;
}

bool FakeWindow::focus() {
  m_actions.push_back("focus");
  m_focused = true;
  return true;
}

std::optional<bool> FakeWindow::isVisible() const {
  if (m_visibilityUnknown) return std::nullopt;
  return m_visible;
}

bool FakeWindow::startDragging() {
  m_actions.push_back("drag");
  return true;
}

// Returns as soon as the delegate is ready. The delegate is kept by pointer for later events, so
// it must outlive them.
Result<int> FakeShell::run(const ShellOptions& options, ShellDelegate& delegate) {
  m_options = options;
  m_delegate = &delegate;
  m_readyResult = delegate.onReady();
  if (!m_readyResult->ok()) return m_readyResult->error();
  return 0;
}

Window* FakeShell::createWindow(const WindowOptions& options) {
  // Windows are held by pointer, so the address returned stays valid when the list grows.
  m_windows.push_back(std::make_unique<FakeWindow>(options));
  return m_windows.back().get();
}

Result<void> FakeShell::createTray(const TrayOptions& options) {
  if (m_trayFails) return Error{"no tray"};
  m_tray = options;
  return {};
}

void FakeShell::requestExit(int code) {
  // Recorded before any decision, so prevented and late requests are listed too.
  m_exitRequests.push_back(code);
  if (m_exitCode) return;  // the loop has already ended
  if (m_delegate && m_delegate->onExitRequested(code) == ExitDecision::Prevent) return;
  m_exitCode = code;
  m_exitTime = m_now;
}

void FakeShell::postToMainThread(std::function<void()> task) {
  // May be called from worker threads; the task runs later, on the thread that calls runPosted().
  std::lock_guard lock(m_postedLock);
  m_posted.push_back(std::move(task));
}

bool FakeShell::isMainThread() const { return std::this_thread::get_id() == m_mainThread; }

void FakeShell::runPosted() {
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      // The queue is swapped out and the lock released before the tasks run, so a task may post
      // another. The outer loop picks that one up in its next round.
      std::lock_guard lock(m_postedLock);
      tasks.swap(m_posted);
    }
    if (tasks.empty()) return;
    for (auto& task : tasks) task();
  }
}

TimerId FakeShell::startTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()> callback) {
  TimerId id = m_nextTimer++;
  m_timers.emplace(id, Timer{m_now + delay, delay, repeating, std::move(callback)});
  return id;
}

void FakeShell::cancelTimer(TimerId id) { m_timers.erase(id); }

// Fires due timers in time order. With a repeating 100 ms timer started at 0, advance(250) calls
// it at 100 and 200, then leaves the clock at 250 and the timer due at 300. A repeating timer
// needs a delay above zero, or the loop never ends.
void FakeShell::advance(std::chrono::milliseconds step) {
  auto end = m_now + step;
  for (;;) {
    // Timers due at the same moment fire in the order they were started, because ids only grow.
    auto next = std::min_element(m_timers.begin(), m_timers.end(), [](auto& a, auto& b) {
      return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
    });
    if (next == m_timers.end() || next->second.due > end) break;
    m_now = next->second.due;
    // The callback is copied and the timer moved on or erased before the call, so the callback may
    // cancel its own timer or start others.
    auto callback = next->second.callback;
    if (next->second.repeating)
      next->second.due += next->second.period;
    else
      m_timers.erase(next);
    callback();
    // Tasks posted by the callback run at this timer's moment, before the next one fires.
    runPosted();
  }
  m_now = end;
}

Result<void> FakeShell::openExternalUrl(const std::string& url) {
  m_openedUrls.push_back(url);
  return {};
}

Error FakeShell::relaunch(const std::filesystem::path&) {
  ++m_relaunchCount;
  return Error{"relaunched (fake)"};
}

void FakeShell::chooseTrayItem(std::string_view id) {
  if (m_delegate) m_delegate->onTrayItem(id);
}

void FakeShell::closeWindow(std::string_view label) {
  FakeWindow* target = window(label);
  if (!target || !m_delegate) return;
  if (m_delegate->onCloseRequested(*target) == CloseDecision::Proceed)
    target->hide();  // a closed window is gone from the screen
}

void FakeShell::reopen() {
  if (m_delegate) m_delegate->onReopen();
}

void FakeShell::loadPage(std::string_view label) {
  if (FakeWindow* target = window(label); target && m_delegate) m_delegate->onPageCommitted(*target);
}

void FakeShell::postFromPage(std::string_view label, std::string_view message, std::string_view pageUri) {
  if (FakeWindow* target = window(label); target && m_delegate) m_delegate->onPageMessage(*target, pageUri, message);
}

// Needs run() to have been called, as the delegate gives the answer.
SchemeResponse FakeShell::fetch(std::string_view scheme, SchemeRequest request) {
  return m_delegate->onSchemeRequest(scheme, request);
}

FakeWindow* FakeShell::window(std::string_view label) {
  for (auto& candidate : m_windows) {
    if (candidate->label() == label) return candidate.get();
  }
  return nullptr;
}

}  // namespace lanternby::platform
