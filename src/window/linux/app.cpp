// Start-up: one GTK application with one window, one instance in a desktop session. Files the
// desktop hands klarvo ("Open with") become one drop on the page once it listens for drops; a
// second start hands its files to the running window the same way, brings it to the front and ends.
#include <unistd.h>

#include <cstdio>

#include "app/version.h"
#include "shell.h"

namespace klarvo {
namespace {

MainWindow* main_window = nullptr;

MainWindow& ensure_window(GtkApplication* app) {
  if (main_window == nullptr) main_window = create_main_window(app);
  return *main_window;
}

void on_activate(GtkApplication* app, gpointer) { gtk_window_present(GTK_WINDOW(ensure_window(app).window)); }

void on_open(GApplication* app, GFile** files, gint count, gchar*, gpointer) {
  MainWindow& main = ensure_window(GTK_APPLICATION(app));
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    if (char* path = g_file_get_path(files[i])) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  main.bridge->offer_files(std::move(paths));
  gtk_window_present(GTK_WINDOW(main.window));
}

}  // namespace

int run(int argc, char** argv) {
  // WebKit opens a remote inspector when these are set; klarvo's page is never to be inspected
  // or driven from outside.
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  take_test_control_descriptor();
  draw_without_gl();
  adopt_window_language();
  g_set_application_name(std::string(kProductName).c_str());

  // Without a session bus there is no way to find a running window; klarvo then runs on its own.
  GtkApplication* app = gtk_application_new("se.klarvo.Klarvo", G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(app, "open", G_CALLBACK(on_open), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);

  // Jobs may still be running on worker threads; they are not waited for, and nothing they use
  // may be torn down under them, so the process ends here.
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace klarvo
