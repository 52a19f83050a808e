// Private to the GTK backend: the window and tray types, which hold GTK and WebKit objects.
#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "../shell.h"

namespace lanternby::platform {

class GtkHostWindow final : public Window {
 public:
  // The overlay title bar's width (kOverlayTitleBarStyle): three buttons of 20 px and 2 px padding,
  // 3 px margins either side, and the bar's 8 px padding.
  static constexpr int kOverlayTitleBarWidth = 3 * (24 + 6) + 2 * 8;

  // Creates the window and starts loading its page. The delegate hears of its close requests,
  // page changes and messages.
  // relatedView: a view of this application whose web process the new one shares (may be null).
  GtkHostWindow(GtkApplication*, const WindowOptions&, const ShellOptions&, ShellDelegate&, WebKitWebView* relatedView);
  ~GtkHostWindow() override;

  const std::string& label() const override { return m_label; }
  bool show() override;
  bool hide() override;
  bool unminimize() override;
  bool focus() override;
  std::optional<bool> isVisible() const override;
  bool startDragging() override;
  void evaluateScript(const std::string& script) override;
  void setDocumentStartScripts(const std::vector<std::string>& scripts) override;

  GtkWindow* gtkWindow() const { return m_window; }
  WebKitWebView* webView() const { return m_webView; }

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  void buildOverlayTitleBar(GtkWidget* overlay);

  std::string m_label;
  ShellDelegate& m_delegate;
  GtkWindow* m_window = nullptr;
  WebKitWebView* m_webView = nullptr;
  WebKitUserContentManager* m_content = nullptr;  // owned by the view
};

class GtkTray {
 public:
  // Fails only when the tray icon cannot be created at all.
  static Result<std::unique_ptr<GtkTray>> create(const TrayOptions&, ShellDelegate&);
  ~GtkTray();

 private:
  GtkTray(ShellDelegate& delegate) : m_delegate(delegate) {}
  static void onItemActivated(GtkMenuItem*, gpointer self);

  ShellDelegate& m_delegate;
  GObject* m_indicator = nullptr;
  GtkWidget* m_menu = nullptr;
};

// Serves http://asset.localhost/ (see gtk_media_proxy.cpp).
class GtkMediaProxy {
 public:
  static Result<std::unique_ptr<GtkMediaProxy>> start(WebKitWebContext*, ShellDelegate&);
  ~GtkMediaProxy();

  ShellDelegate& delegate() { return m_delegate; }

 private:
  explicit GtkMediaProxy(ShellDelegate& delegate) : m_delegate(delegate) {}

  ShellDelegate& m_delegate;
  SoupServer* m_server = nullptr;
};

}  // namespace lanternby::platform
