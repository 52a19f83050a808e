// The GTK 3 + WebKitGTK shell: a GtkApplication (one instance per application id on the session bus),
// the two URL schemes, the main-thread queue and timers.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "../platform_backend.h"
#include "gtk_internal.h"

namespace lanternby::platform {
namespace {

// Runs the GTK main loop and passes what GTK, WebKit and Unix signals report on to one delegate.
// run() comes first, because it stores the delegate, options and application that windows, the
// tray and exit requests rely on. The first activation registers the URL schemes and then calls
// onReady, where windows may be created; later activations become onReopen. Work from other
// threads enters through postToMainThread, while the timer map and window list have no lock and
// belong to the main thread. An exit request passes through that same queue, and once the delegate
// lets it through, its code becomes the result of run().
class GtkShell final : public Shell {
 public:
  // Keeps the argv pointers, not copies, so argv must outlive the shell. The executable's path is
  // read now because Linux adds " (deleted)" to this link once the file is removed or replaced. If
  // the link cannot be read, argv[0] is resolved against the current directory.
  GtkShell(int argc, char** argv) : m_arguments(argv, argv + argc) {
    std::error_code error;
    m_executablePath = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) m_executablePath = std::filesystem::absolute(argv[0]);
  }

  // Windows go before the application they belong to, and the proxy before the delegate reference
  // it holds can be used again. The application is null when run() was never called or found no
  // display.
  ~GtkShell() override {
    m_tray.reset();
    m_windows.clear();
    m_mediaProxy.reset();
    if (m_application) g_object_unref(m_application);
  }

  Result<int> run(const ShellOptions& options, ShellDelegate& delegate) override {
    m_options = options;
    m_delegate = &delegate;
    m_mainThread = g_thread_self();
    // Must succeed before any other GTK call; unlike gtk_init, it returns FALSE without a display
    // instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
    if (options.defaultWindowIcon) gtk_window_set_default_icon_from_file(options.defaultWindowIcon->c_str(), nullptr);

    m_application = gtk_application_new(options.applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(m_application, "activate", G_CALLBACK(onActivate), this);
    guint interrupt = g_unix_signal_add(SIGINT, onSignal, this);
    guint terminate = g_unix_signal_add(SIGTERM, onSignal, this);

    // GApplication reads no options of ours.
    char* programName = m_arguments.empty() ? nullptr : m_arguments[0];
    int status = g_application_run(G_APPLICATION(m_application), programName ? 1 : 0, &programName);
    g_source_remove(interrupt);
    g_source_remove(terminate);

    // A failed onReady wins over any status. Otherwise the accepted exit code replaces GLib's:
    // after requestExit(3) the loop itself ends with 0, but run() returns 3.
    if (m_readyError) return Error{*m_readyError};
    if (!m_started) return status;  // another instance was activated instead
    return m_exitCode.value_or(status);
  }

  Window* createWindow(const WindowOptions& options) override {
    // The first window has no view to relate to and passes null; each later one relates to the
    // first.
    WebKitWebView* related = m_windows.empty() ? nullptr : m_windows.front()->webView();
    auto window = std::make_unique<GtkHostWindow>(m_application, options, m_options, *m_delegate, related);
    // The vector may move its pointers as it grows, but the windows stay where they are, so the
    // returned pointer holds until the shell is destroyed.
    m_windows.push_back(std::move(window));
    return m_windows.back().get();
  }

  Result<void> createTray(const TrayOptions& options) override {
    m_tray = LANTERNBY_TRY(GtkTray::create(options, *m_delegate));
    return {};
  }

  // The decision is put off to the main loop even when called on the main thread, so the delegate
  // is never re-entered from inside its own call.
  void requestExit(int code) override {
    postToMainThread([this, code] {
      // Two requests may be queued before the first runs; once one is accepted, the others end
      // here and the first code stands. A prevented request leaves no trace, so a later one asks
      // again.
      if (m_exitCode || !m_application) return;
      if (m_delegate->onExitRequested(code) == ExitDecision::Prevent) return;
      m_exitCode = code;
      g_application_release(G_APPLICATION(m_application));
      g_application_quit(G_APPLICATION(m_application));
    });
  }

  void postToMainThread(std::function<void()> task) override {
    auto* heap = new std::function<void()>(std::move(task));
    // Default priority, not the lower idle one, keeps tasks from waiting behind a steady stream of
    // events. Tasks run in the order posted, and GLib deletes the heap copy after its single run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // False on every thread until run() has recorded its own.
  bool isMainThread() const override { return g_thread_self() == m_mainThread; }

  TimerId startTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()> callback) override {
    TimerId id = m_nextTimer++;
    auto* timer = new TimerData{this, id, repeating, std::move(callback)};
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), onTimer, timer,
                                      [](gpointer data) { delete static_cast<TimerData*>(data); });
    // The entry can be stored after the source is added because the callback needs the main loop,
    // which cannot run before this call returns on the main thread.
    m_timers[id] = source;
    return id;
  }

  // An unknown id, or that of a one-shot which has fired, is ignored. Removing the source also
  // frees its TimerData; when a repeating timer cancels itself, GLib keeps the data until the
  // callback returns.
  void cancelTimer(TimerId id) override {
    auto found = m_timers.find(id);
    if (found == m_timers.end()) return;
    g_source_remove(found->second);
    m_timers.erase(found);
  }

  // Comes to 3 * 30 + 16 = 106 px.
  int windowControlsWidth() const override { return GtkHostWindow::kOverlayTitleBarWidth; }

  Result<void> openExternalUrl(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string text = error ? error->message : "no application opens it";
      g_clear_error(&error);
      return Error{text};
    }
    return {};
  }

  std::filesystem::path executablePath() const override { return m_executablePath; }

  // On success execv replaces the process and never returns, so no destructor runs. The new
  // program gets its own path as argv[0] and the old arguments after it: "old --x" becomes "new
  // --x".
  Error relaunch(const std::filesystem::path& executable) override {
    std::vector<char*> arguments;
    std::string path = executable.string();
    arguments.push_back(path.data());
    for (std::size_t i = 1; i < m_arguments.size(); ++i) arguments.push_back(m_arguments[i]);
    arguments.push_back(nullptr);
    execv(path.c_str(), arguments.data());
    return Error{std::string("cannot start ") + path + ": " + g_strerror(errno)};
  }

 private:
  struct TimerData {
    GtkShell* shell;
    TimerId id;
    bool repeating;
    std::function<void()> callback;
  };

  static gboolean onTimer(gpointer data) {
    auto* timer = static_cast<TimerData*>(data);
    // Erased before the callback, so a one-shot that cancels its own id finds nothing and the
    // source is removed just once, by the return value.
    if (!timer->repeating) timer->shell->m_timers.erase(timer->id);
    bool repeating = timer->repeating;
    // The callback may cancel this timer; after a one-shot it must not touch `timer` again.
    timer->callback();
    return repeating ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  // GLib calls this from the main loop, not in signal context, so allocating and locking are
  // allowed. The source stays so that a second signal can ask again after the delegate prevented
  // the first.
  static gboolean onSignal(gpointer self) {
    static_cast<GtkShell*>(self)->requestExit(0);
    return G_SOURCE_CONTINUE;
  }

  static void onActivate(GApplication*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->m_started) {
      shell->m_delegate->onReopen();
      return;
    }
    shell->m_started = true;
    // Windows are never destroyed while running, but hidden ones must not end the application either.
    g_application_hold(G_APPLICATION(shell->m_application));
    // Must precede onReady: a window starts loading its page as soon as it is constructed, and the
    // schemes have to be known by then.
    shell->registerSchemes();
    auto ready = shell->m_delegate->onReady();
    if (!ready.ok()) {
      shell->m_readyError = ready.error().code;
      g_application_release(G_APPLICATION(shell->m_application));
      g_application_quit(G_APPLICATION(shell->m_application));
    }
  }

  void registerSchemes() {
    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const std::string* scheme : {&m_options.appScheme, &m_options.resourceScheme}) {
      webkit_web_context_register_uri_scheme(context, scheme->c_str(), onSchemeRequest, this, nullptr);
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
    }
    // Media elements reach local files through the local HTTP form instead; without it they do not
    // play, and everything else still works.
    auto proxy = GtkMediaProxy::start(context, *m_delegate);
    if (proxy.ok()) m_mediaProxy = std::move(proxy).value();
  }

  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    SchemeRequest incoming;
    incoming.uri = webkit_uri_scheme_request_get_uri(request);
    if (const char* method = webkit_uri_scheme_request_get_http_method(request)) incoming.method = method;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      if (const char* range = soup_message_headers_get_one(headers, "Range")) incoming.range = range;
    }
    SchemeResponse answer = shell->m_delegate->onSchemeRequest(webkit_uri_scheme_request_get_scheme(request), incoming);

    // The stream keeps the body alive without a copy.
    auto* body = new std::string(std::move(answer.body));
    // The bytes own the string from here on, so `body` stays valid below while this function holds
    // its reference. WebKit reads the stream after the return, and the last release deletes the
    // string.
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated header names, where replacing would leave just the last.
    for (auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  std::vector<char*> m_arguments;
  std::filesystem::path m_executablePath;
  ShellOptions m_options;
  ShellDelegate* m_delegate = nullptr;
  GThread* m_mainThread = nullptr;
  GtkApplication* m_application = nullptr;
  bool m_started = false;
  std::optional<std::string> m_readyError;
  std::optional<int> m_exitCode;
  std::vector<std::unique_ptr<GtkHostWindow>> m_windows;
  std::unique_ptr<GtkTray> m_tray;
  std::unique_ptr<GtkMediaProxy> m_mediaProxy;
  TimerId m_nextTimer = 1;
  // Maps the shell's own ids to GLib source ids. An entry lives until its one-shot fires or the
  // timer is cancelled.
  std::map<TimerId, guint> m_timers;
};

}  // namespace

std::unique_ptr<Shell> createPlatformShell(int argc, char** argv) { return std::make_unique<GtkShell>(argc, argv); }

}  // namespace lanternby::platform
