// A GTK window holding one WebKit view.
#include "gtk_internal.h"

namespace lanternby::platform {
namespace {

// The controls drawn over the page: no background, no title, only the window buttons.
constexpr char kOverlayTitleBarStyle[] = R"CSS(
headerbar.lanternby-overlay-titlebar {
  background: none; border: none; box-shadow: none; min-height: 0; padding: 6px 8px;
}
headerbar.lanternby-overlay-titlebar button.titlebutton {
  background-color: rgba(20, 16, 12, 0.35); border-radius: 999px; min-width: 20px; min-height: 20px;
  padding: 2px; margin: 0 3px; color: rgba(255, 244, 228, 0.9);
}
)CSS";

// The style applies to the whole screen, so one provider serves all windows; its selectors match
// just the overlay bar's class and leave other header bars to the theme. The screen keeps its own
// reference, so ours is dropped. Needs an open display.
void installOverlayStyleOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kOverlayTitleBarStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

// Builds in a fixed order: window properties, then the content manager with its scripts and
// message handler, then the view, its signals and its parent, and the page load last. That way the
// first document already finds its scripts, and no message or commit of it is missed.
GtkHostWindow::GtkHostWindow(GtkApplication* application, const WindowOptions& options, const ShellOptions& shell,
                             ShellDelegate& delegate, WebKitWebView* relatedView)
    : m_label(options.label), m_delegate(delegate) {
  m_window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(m_window, options.title.c_str());
  gtk_window_set_default_size(m_window, options.size.width, options.size.height);
  if (options.minimumSize) {
    GdkGeometry geometry{};
    geometry.min_width = options.minimumSize->width;
    geometry.min_height = options.minimumSize->height;
    gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(m_window, options.resizable);
  gtk_window_set_decorated(m_window, options.decorated);
  gtk_window_set_deletable(m_window, options.closable);
  gtk_window_set_keep_above(m_window, options.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(m_window, options.skipTaskbar);
  gtk_window_set_skip_pager_hint(m_window, options.skipTaskbar);
  // GTK sizes a fixed window by its content's request and disregards the default size, so the size
  // is set as a request too.
  if (!options.resizable) {
    // A window that cannot be resized keeps exactly its size.
    gtk_widget_set_size_request(GTK_WIDGET(m_window), options.size.width, options.size.height);
  }
  if (options.centred) gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(m_window));
    // The visual has to be chosen before the window is realized. On a screen without an alpha
    // visual the window keeps the default one. App-paintable then stops GTK from drawing the theme
    // background.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(m_window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Set before the next call, which works on m_content and runs again later through the public
  // method.
  m_content = content;
  setDocumentStartScripts(options.documentStartScripts);
  // The handler's name is the signal's detail: a handler "x" gives "script-message-received::x".
  // Connecting before registering leaves no gap in which a message has no receiver.
  std::string signal = "script-message-received::" + shell.messageHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, shell.messageHandlerName.c_str());

  // A view related to an earlier one shares its web process: the second window costs a page, not a
  // whole process. Each keeps its own scripts and message handler.
  m_webView = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "related-view", relatedView, nullptr));
  // The view holds its own reference, so m_content is valid just as long as the view.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(m_webView);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The view paints an opaque background of its own, so clearing the window alone would not let
  // anything show through.
  if (options.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(m_webView, &clear);
  }
  g_signal_connect(m_webView, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(m_webView, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(onDelete), this);

  // An undecorated window has no buttons to place, so the overlay is skipped for it even when
  // asked for.
  if (options.titleBarOverContent && options.decorated) {
    // Client-side decoration without a title bar of its own: the window keeps its frame, shadow and
    // resize edges, and the window buttons are drawn over the page.
    GtkWidget* noTitleBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_titlebar(m_window, noTitleBar);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(m_webView));
    buildOverlayTitleBar(overlay);
    gtk_container_add(GTK_CONTAINER(m_window), overlay);
    // Shows the content but not the window, which stays hidden unless the options make it visible
    // below.
    gtk_widget_show_all(overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_webView));
    gtk_widget_show(GTK_WIDGET(m_webView));
  }

  // Loading starts for hidden windows as well, so the page can be ready before the first show().
  webkit_web_view_load_uri(m_webView, options.url.c_str());
  if (options.visible) gtk_widget_show(GTK_WIDGET(m_window));
}

// Handlers go first because destroying the window can still emit signals, and those would reach a
// half-destroyed object. Destroying the window takes the view down with it.
GtkHostWindow::~GtkHostWindow() {
  // The delegate may already be gone: nothing of this window calls it any more.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_webView), this);
  g_signal_handlers_disconnect_by_data(m_webView, this);
  g_signal_handlers_disconnect_by_data(m_window, this);
  gtk_widget_destroy(GTK_WIDGET(m_window));
}

// Puts the window buttons over the page's top left corner. Their sizes come from
// kOverlayTitleBarStyle and are repeated in kOverlayTitleBarWidth: 20 px plus 2 * 2 padding plus 2
// * 3 margin is 30 px a button. Change both together, or the room the page leaves no longer fits.
void GtkHostWindow::buildOverlayTitleBar(GtkWidget* overlay) {
  installOverlayStyleOnce();
  GtkWidget* bar = gtk_header_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "lanternby-overlay-titlebar");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  // Where the macOS window controls sit, and where the page leaves room for them.
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), "close,minimize,maximize:");
  // An empty box stands in for the title, which the header bar would otherwise show.
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  // Start alignment both ways keeps the bar at its natural size in the corner; filling the
  // overlay, it would take the clicks meant for the page.
  gtk_widget_set_halign(bar, GTK_ALIGN_START);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
}

bool GtkHostWindow::show() {
  gtk_widget_show(GTK_WIDGET(m_window));
  return true;
}

bool GtkHostWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(m_window));
  return true;
}

// A request to the window manager, which may ignore it; true means it was sent, not that the
// window is up.
bool GtkHostWindow::unminimize() {
  gtk_window_deiconify(m_window);
  return true;
}

// Does more than focus: GTK also shows a hidden window, restores a minimized one and raises it.
bool GtkHostWindow::focus() {
  gtk_window_present(m_window);
  return true;
}

// Reports GTK's visible flag, so a minimized or covered window still counts as visible. This
// backend always has an answer and never returns an empty value.
std::optional<bool> GtkHostWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(m_window)); }

// Hands the move to the window manager. Each lookup may come back null, the GDK window for one
// until the window is realized, and the drag is then refused with false.
bool GtkHostWindow::startDragging() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
  GdkSeat* seat = window ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  GdkModifierType state{};
  gdouble axes[8]{};
  gdk_device_get_state(pointer, window, axes, &state);
  // The page's request arrives some time after the press. Starting a move without a held button
  // could leave the window stuck to the pointer.
  if (!(state & GDK_BUTTON1_MASK)) return false;  // the button was already released
  gint x = 0, y = 0;
  // Asked for again because the move needs root coordinates, while the state query above works
  // relative to the window.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(m_window, 1, x, y, GDK_CURRENT_TIME);
  return true;
}

// Replaces the whole set, so an empty list removes all scripts. The document already loaded is not
// touched; the new set starts with the next one. Scripts run in the top frame alone, at any
// address, since both address lists are null. The constructor calls this before the view exists,
// so it must not use m_webView.
void GtkHostWindow::setDocumentStartScripts(const std::vector<std::string>& scripts) {
  webkit_user_content_manager_remove_all_scripts(m_content);
  for (const std::string& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);
  }
}

// Runs in the page's own script world and returns at once. With no callback, the result and any
// script error are dropped.
void GtkHostWindow::evaluateScript(const std::string& script) {
  webkit_web_view_evaluate_javascript(m_webView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean GtkHostWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkHostWindow*>(self);
  if (window->m_delegate.onCloseRequested(*window) == CloseDecision::Proceed)
    gtk_widget_hide(GTK_WIDGET(window->m_window));  // windows live for the whole run
  // TRUE in both cases stops GTK's default handler, which would destroy the window and leave
  // m_window dangling. A window closed this way can be shown again with its page intact.
  return TRUE;
}

void GtkHostWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkHostWindow*>(self);
  // At commit the new document has replaced the old one, so page state the delegate remembers is
  // out of date. The started, redirected and finished events are passed over.
  if (event == WEBKIT_LOAD_COMMITTED) window->m_delegate.onPageCommitted(*window);
}

void GtkHostWindow::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* window = static_cast<GtkHostWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Messages are strings by contract; numbers, objects and the rest are dropped without an answer.
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  // Belongs to the view, so it is not freed here, unlike `text`, which lives just until the
  // delegate returns. It is null before the view has an address, and the delegate then gets an
  // empty string.
  const gchar* uri = webkit_web_view_get_uri(window->m_webView);
  window->m_delegate.onPageMessage(*window, uri ? uri : "", text);
  g_free(text);
}

GtkWidget* GtkHostWindow::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // pages open no windows of their own; links go through the opener
}

}  // namespace lanternby::platform
