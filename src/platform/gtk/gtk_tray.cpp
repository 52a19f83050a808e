// The tray: an Ayatana indicator (StatusNotifierItem with a D-Bus menu), which desktops without a
// status area show through their own tray fallback.
#include <libayatana-appindicator/app-indicator.h>

#include "gtk_internal.h"

namespace lanternby::platform {

Result<std::unique_ptr<GtkTray>> GtkTray::create(const TrayOptions& options, ShellDelegate& delegate) {
  std::unique_ptr<GtkTray> tray(new GtkTray(delegate));
  // An absolute file path serves as the icon name; without an image the icon name is empty.
  std::string icon = options.icon ? options.icon->string() : std::string();
  AppIndicator* indicator =
      app_indicator_new(options.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return Error{"the indicator could not be created"};
  tray->m_indicator = G_OBJECT(indicator);

  tray->m_menu = gtk_menu_new();
  g_object_ref_sink(tray->m_menu);
  for (const TrayItem& item : options.items) {
    GtkWidget* menuItem = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(menuItem), "lanternby-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(menuItem, "activate", G_CALLBACK(onItemActivated), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->m_menu), menuItem);
  }
  gtk_widget_show_all(tray->m_menu);

  app_indicator_set_title(indicator, "Lanternby");
  app_indicator_set_menu(indicator, GTK_MENU(tray->m_menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

GtkTray::~GtkTray() {
  if (m_indicator) g_object_unref(m_indicator);
  if (m_menu) g_object_unref(m_menu);
}

void GtkTray::onItemActivated(GtkMenuItem* item, gpointer self) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "lanternby-item-id"));
  if (id) static_cast<GtkTray*>(self)->m_delegate.onTrayItem(id);
}

}  // namespace lanternby::platform
