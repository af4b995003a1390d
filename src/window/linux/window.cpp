// The window "main": title "klarvo", 920 × 600, no smaller than 680 × 400, placed by the system,
// the menu bar above the web view that shows the page.
#include "app/version.h"
#include "assets/page_files.h"
#include "platform/platform.h"
#include "shell.h"

namespace klarvo {
namespace {

constexpr int kWidth = 920, kHeight = 600, kMinWidth = 680, kMinHeight = 400;

// Installed, the icon comes from the theme; run from the build folder, from the page's own icon.
void set_icon(GtkWindow* window) {
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "klarvo")) {
    gtk_window_set_icon_name(window, "klarvo");
    return;
  }
  const PageFile* icon = find_page_file("/favicon.png");
  if (icon == nullptr) return;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(icon->bytes.data(), static_cast<gssize>(icon->bytes.size()), nullptr);
  if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  g_object_unref(stream);
}

WebKitWebView* create_web_view() {
  // Nothing of the page is kept on disk between runs.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  // WebKit's own memory pressure handling is kept. A limit below what the page needs had the web
  // process collect all its garbage once a second, idle or not, and with a thousand cards listed
  // each of those collections stalled the page for a few frames.
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_schemes(context);
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
                   nullptr);

  // The page learns its system before any of its scripts runs.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string platform_script =
      std::string("window.__KLARVO__ = Object.freeze({ platform: \"") + platform_name() + "\" });";
  WebKitUserScript* script =
      webkit_user_script_new(platform_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", page_source().developer_tools ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE,
      "javascript-can-access-clipboard", FALSE,
      "allow-modal-dialogs", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE,
      "enable-write-console-messages-to-stdout", FALSE,
      // The page draws a few boxes and one progress bar; a GL compositor would cost more memory
      // than all of it.
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  const GdkRGBA background{0x1a / 255.0, 0x1a / 255.0, 0x1a / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  return view;
}

}  // namespace

MainWindow* create_main_window(GtkApplication* app) {
  auto* main = new MainWindow;  // lives as long as the process
  // The page is dark; the menu bar and the dialogs match it.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  main->window = gtk_application_window_new(app);
  GtkWindow* window = GTK_WINDOW(main->window);
  gtk_window_set_title(window, std::string(kProductName).c_str());
  gtk_window_set_role(window, "main");
  gtk_window_set_default_size(window, kWidth, kHeight);
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  set_icon(window);

  main->view = create_web_view();
  main->bridge = std::make_unique<PageBridge>(main->view, [main](bool folders) { open_chooser(*main, folders); });
  main->drops = std::make_unique<DropTarget>(*main->bridge);
  main->drops->connect(main->view);
  install_navigation_policy(*main);
  install_quit_handling(*main);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  main->menu_bar = build_menu_bar(*main);
  gtk_box_pack_start(GTK_BOX(column), main->menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(main->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);

  webkit_web_view_load_uri(main->view, page_source().url.c_str());
  gtk_widget_show_all(main->window);
  gtk_widget_grab_focus(GTK_WIDGET(main->view));
  start_test_control(*main);
  return main;
}

void show_about_dialog(GtkWindow* parent) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, std::string(kProductName).c_str());
  gtk_about_dialog_set_version(about, std::string(kVersion).c_str());
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "klarvo")) {
    gtk_about_dialog_set_logo_icon_name(about, "klarvo");
  } else if (GdkPixbuf* icon = gtk_window_get_icon(parent)) {
    gtk_about_dialog_set_logo(about, icon);
  }
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace klarvo
