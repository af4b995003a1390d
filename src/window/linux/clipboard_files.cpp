// Ctrl+V with files copied in a file manager adds them, as one drop. A text field of the page keeps
// the ordinary paste; so does a clipboard without files. File managers offer their copied files as
// "x-special/gnome-copied-files" (GNOME and its kin) and as text/uri-list; either is taken.
#include "shell.h"
#include "shell/copied_files.h"

namespace klarvo {
namespace {

constexpr char kFocusIsEditable[] =
    "const e = document.activeElement;"
    "return !!e && (e.isContentEditable || e.matches('input, textarea, select'));";

GdkAtom copied_files_target() { return gdk_atom_intern_static_string("x-special/gnome-copied-files"); }
GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

void paste_text(MainWindow& main) { webkit_web_view_execute_editing_command(main.view, WEBKIT_EDITING_COMMAND_PASTE); }

std::vector<std::string> paths_of(const std::vector<std::string>& uris) {
  std::vector<const char*> list;
  for (const std::string& uri : uris) list.push_back(uri.c_str());
  list.push_back(nullptr);
  return local_paths(list.data());
}

std::string selection_text(GtkSelectionData* data) {
  if (data == nullptr || gtk_selection_data_get_length(data) <= 0) return {};
  return {reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
          static_cast<std::size_t>(gtk_selection_data_get_length(data))};
}

// Asks for one target, then the next, until one of them holds local files.
void request_files(MainWindow& main, bool copied_files_first) {
  const GdkAtom target = copied_files_first ? copied_files_target() : uri_list_target();
  struct Request {
    MainWindow* main;
    bool copied_files;
  };
  gtk_clipboard_request_contents(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), target,
      [](GtkClipboard*, GtkSelectionData* data, gpointer raw) {
        std::unique_ptr<Request> request(static_cast<Request*>(raw));
        const std::string text = selection_text(data);
        const std::vector<std::string> paths =
            paths_of(request->copied_files ? copied_files_entries(text) : uri_list_entries(text));
        if (!paths.empty()) return request->main->bridge->offer_files(paths);
        if (request->copied_files) return request_files(*request->main, false);
        paste_text(*request->main);
      },
      new Request{&main, copied_files_first});
}

}  // namespace

void paste(MainWindow& main) {
  webkit_web_view_call_async_javascript_function(
      main.view, kFocusIsEditable, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        MainWindow& window = *static_cast<MainWindow*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        const bool editable = value == nullptr || jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        if (editable) return paste_text(window);
        request_files(window, true);
      },
      &main);
}

}  // namespace klarvo
