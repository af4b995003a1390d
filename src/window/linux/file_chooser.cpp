// The open items: the desktop's own file chooser (GtkFileChooserNative, so a sandboxed
// or portal desktop shows its own). Whatever is chosen reaches the page as one drop, exactly as if
// it had been dragged there. One chooser at a time: asking again while it is shown does nothing.
#include <utility>

#include "shell.h"
#include "texts/text.h"

namespace klarvo {
namespace {

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = names; it != nullptr; it = it->next) paths.emplace_back(static_cast<const char*>(it->data));
  g_slist_free_full(names, g_free);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& main = *static_cast<MainWindow*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  finish_chooser(main, std::move(paths));
}

}  // namespace

void open_chooser(MainWindow& main, bool folders) {
  if (main.chooser != nullptr) return;
  const Language language = message_language();
  const std::string title = render(language, folders ? "window.chooser.folders_title" : "window.chooser.files_title");
  main.chooser = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(main.window),
                                             folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN,
                                             render(language, "window.chooser.accept").c_str(),
                                             render(language, "window.chooser.cancel").c_str());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(main.chooser);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(main.chooser), TRUE);
  g_signal_connect(main.chooser, "response", G_CALLBACK(on_response), &main);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(main.chooser));
}

void finish_chooser(MainWindow& main, std::vector<std::string> paths) {
  if (main.chooser == nullptr) return;
  GtkFileChooserNative* chooser = std::exchange(main.chooser, nullptr);
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
  g_signal_handlers_disconnect_by_data(chooser, &main);
  g_object_unref(chooser);
  main.bridge->offer_files(std::move(paths));
}

}  // namespace klarvo
