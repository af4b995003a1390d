// Test control: lets a test drive the real window. It exists only when the process that started
// klarvo handed it one end of a Unix socket and named its descriptor in KLARVO_TEST_FD; a normal
// start has neither, and the descriptor and the variable are taken away at once so that nothing
// klarvo starts inherits them. One JSON object a line each way:
//   {"id", "op": "eval", "script"}            runs the body of an async function in the page
//   {"id", "op": "menu", "path": [labels]}    activates a menu item of the real menu bar
//   {"id", "op": "key", "key", "modifiers"}   presses a key through the X server
//   {"id", "op": "drag", "paths", "drop"}     drags local paths over the page, dropping them or not
//   {"id", "op": "window"}                    title, size, whether it is active, menus with their shortcuts
//   {"id", "op": "resize", "width", "height"} asks for a new size
//   {"id", "op": "screenshot", "path"}        writes the window as PNG
//   {"id", "op": "screen_shot", "path"}       writes the whole screen as PNG: menus and dialogs included
//   {"id", "op": "open_menu", "path": [labels]}  opens that menu and its submenus; without a path closes them
//   {"id", "op": "wait_answered", "command"}  answers once the page's call of that command was answered
//   {"id", "op": "deliveries"}                every event and drag-and-drop message handed to the page
//   {"id", "op": "clipboard"}                 the text on the clipboard
//   {"id", "op": "offer_clipboard", "target", "text"}  puts that text on the clipboard under that target
//                                             alone, as a file manager offers its copied files
//   {"id", "op": "notifications"}             the text of every desktop notification sent
//   {"id", "op": "focus", "elsewhere"}        gives the focus to another window of klarvo's, or back
//   {"id", "op": "click", "x", "y"}           clicks the page there through the X server
//   {"id", "op": "links"}                     every link sent out; under test none reaches the system
//   {"id", "op": "dialog"}                    the question the window asks: text, modal, buttons; or null
//   {"id", "op": "dialog_button", "label"}    clicks that button of the question
//   {"id", "op": "chooser"}                   the file chooser shown: title, folders, multiple, and how
//                                             many chooser windows the desktop shows for it; or null
//   {"id", "op": "chooser_answer", "paths"}   closes the chooser as if these were chosen (none: cancelled)
// Each answer is {"id", "ok": …} or {"id", "err": text}. When the test closes its end, klarvo quits.
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "base/descriptor_io.h"
#include "base/numbers.h"
#include "shell.h"

namespace klarvo {
namespace {

int control_fd = -1;

struct TestControl {
  MainWindow* main = nullptr;
  LineReader input;
  std::set<std::string> answered;
  std::vector<std::pair<std::string, json>> waiting;  // command, request id
  json deliveries = json::array();
  json notifications = json::array();
  GtkWidget* elsewhere = nullptr;  // the window that holds the focus instead, while it does
  json links = json::array();
};

void send(const json& id, const Answer& answer) { write_all(control_fd, dump_json(answer_message(answer, id)) + "\n"); }

std::string widget_label(GtkWidget* item) {
  const char* label = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
  return label != nullptr ? label : "";
}

std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* it = list; it != nullptr; it = it->next) out.push_back(GTK_WIDGET(it->data));
  g_list_free(list);
  return out;
}

// The shortcut bound to the item's "activate", as the window's accelerator group holds it.
std::string accelerator_of(GtkWidget* item) {
  std::string out;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* it = closures; it != nullptr && out.empty(); it = it->next) {
    auto* closure = static_cast<GClosure*>(it->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    GtkAccelKey* key = group == nullptr ? nullptr
                                        : gtk_accel_group_find(
                                              group, [](GtkAccelKey*, GClosure* c, gpointer wanted) -> gboolean {
                                                return c == wanted;
                                              },
                                              closure);
    if (key == nullptr) continue;
    char* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
    out = name;
    g_free(name);
  }
  g_list_free(closures);
  return out;
}

// A submenu's radio items: label and whether chosen.
json describe_choices(GtkWidget* submenu) {
  json choices = json::array();
  for (GtkWidget* item : children(submenu)) {
    const bool active = GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    choices.push_back({{"label", widget_label(item)}, {"active", active}});
  }
  return choices;
}

json describe_window(MainWindow& main) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(main.window), &width, &height);
  json menus = json::array();
  for (GtkWidget* title : children(main.menu_bar)) {
    json items = json::array();
    for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)))) {
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        items.push_back("—");
        continue;
      }
      json entry = json::object();
      entry["label"] = widget_label(item);
      entry["accelerator"] = accelerator_of(item);
      entry["id"] = gtk_widget_get_name(item);
      if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) entry["items"] = describe_choices(submenu);
      items.push_back(std::move(entry));
    }
    json menu = json::object();
    menu["label"] = widget_label(title);
    menu["items"] = std::move(items);
    menus.push_back(std::move(menu));
  }
  json out = json::object();
  out["title"] = gtk_window_get_title(GTK_WINDOW(main.window));
  out["width"] = width;
  out["height"] = height;
  out["active"] = gtk_window_is_active(GTK_WINDOW(main.window)) != FALSE;
  out["uri"] = main.view != nullptr && webkit_web_view_get_uri(main.view) ? webkit_web_view_get_uri(main.view) : "";
  out["menus"] = std::move(menus);
  return out;
}

GtkWidget* find_menu_item(MainWindow& main, const json& path) {
  GtkWidget* container = main.menu_bar;
  GtkWidget* found = nullptr;
  for (const json& label : path) {
    if (container == nullptr || !label.is_string()) return nullptr;
    found = nullptr;
    for (GtkWidget* item : children(container)) {
      if (widget_label(item) == label.get<std::string>()) found = item;
    }
    if (found == nullptr) return nullptr;
    container = gtk_menu_item_get_submenu(GTK_MENU_ITEM(found));
  }
  return found;
}

void evaluate(MainWindow& main, const std::string& script, const json& id) {
  webkit_web_view_call_async_javascript_function(
      main.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<json> call_id(static_cast<json*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value == nullptr) {
          send(*call_id, Answer::reject(error != nullptr ? error->message : "failed"));
          g_clear_error(&error);
          return;
        }
        char* text = jsc_value_to_json(value, 0);
        Result<JsonInput> parsed = parse_json_input(text != nullptr ? text : "null");
        g_free(text);
        g_object_unref(value);
        send(*call_id, parsed ? Answer::ok(parsed.value().root) : Answer::reject("result is not JSON"));
      },
      new json(id));
}

void press_key(MainWindow& main, const json& request, const json& id) {
  const json* key = request.contains("key") ? &request["key"] : nullptr;
  const guint keyval = key != nullptr && key->is_string() ? gdk_keyval_from_name(key->get<std::string>().c_str()) : 0;
  if (keyval == 0 || keyval == GDK_KEY_VoidSymbol) return send(id, Answer::reject("unknown key"));
  unsigned modifiers = 0;
  for (const json& name : request.value("modifiers", json::array())) {
    if (name == "control") modifiers |= GDK_CONTROL_MASK;
    if (name == "shift") modifiers |= GDK_SHIFT_MASK;
    if (name == "alt") modifiers |= GDK_MOD1_MASK;
  }
  GdkWindow* window = gtk_widget_get_window(main.window);
  const auto mods = static_cast<GdkModifierType>(modifiers);
  const bool pressed = gdk_test_simulate_key(window, -1, -1, keyval, mods, GDK_KEY_PRESS) &&
                       gdk_test_simulate_key(window, -1, -1, keyval, mods, GDK_KEY_RELEASE);
  send(id, pressed ? Answer::ok(nullptr) : Answer::reject("the key could not be sent"));
}

void click(MainWindow& main, const json& request, const json& id) {
  GtkWidget* view = GTK_WIDGET(main.view);
  GtkAllocation at{};
  gtk_widget_get_allocation(view, &at);
  int x = request.value("x", 0), y = request.value("y", 0);
  if (!gtk_widget_get_has_window(view)) {
    x += at.x;
    y += at.y;
  }
  GdkWindow* window = gtk_widget_get_window(view);
  const bool clicked = gdk_test_simulate_button(window, x, y, 1, GdkModifierType{}, GDK_BUTTON_PRESS) &&
                       gdk_test_simulate_button(window, x, y, 1, GdkModifierType{}, GDK_BUTTON_RELEASE);
  send(id, clicked ? Answer::ok(nullptr) : Answer::reject("the click could not be sent"));
}

void drag(MainWindow& main, const json& request, const json& id) {
  std::vector<std::string> paths;
  for (const json& path : request.value("paths", json::array())) {
    if (path.is_string()) paths.push_back(path.get<std::string>());
  }
  DropTarget& target = *main.drops;
  if (target.motion({100, 100})) target.paths_arrived(paths);
  target.motion({120, 110});
  target.leave();  // GTK reports a leave before every drop, too
  if (request.value("drop", true)) {
    target.drop({120, 110});
    target.paths_arrived(paths);
  }
  send(id, Answer::ok(nullptr));
}

// The web view draws through its own compositor, which a copy of the window's pixels misses, so
// the picture is the window with the view's own snapshot laid over it.
void screenshot(MainWindow& main, const std::string& path, const json& id) {
  struct Shot {
    MainWindow* main;
    std::string path;
    json id;
  };
  webkit_web_view_get_snapshot(
      main.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shot> shot(static_cast<Shot*>(data));
        cairo_surface_t* page = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        GdkWindow* window = gtk_widget_get_window(shot->main->window);
        const int width = gdk_window_get_width(window), height = gdk_window_get_height(window);
        GdkPixbuf* frame = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
        if (page == nullptr || frame == nullptr) {
          if (page != nullptr) cairo_surface_destroy(page);
          if (frame != nullptr) g_object_unref(frame);
          return send(shot->id, Answer::reject("no picture"));
        }
        GtkAllocation at{};
        gtk_widget_get_allocation(GTK_WIDGET(view), &at);
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(picture);
        gdk_cairo_set_source_pixbuf(cr, frame, 0, 0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, page, at.x, at.y);
        cairo_paint(cr);
        cairo_destroy(cr);
        const bool saved = cairo_surface_write_to_png(picture, shot->path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(picture);
        cairo_surface_destroy(page);
        g_object_unref(frame);
        send(shot->id, saved ? Answer::ok(nullptr) : Answer::reject("cannot write " + shot->path));
      },
      new Shot{&main, path, id});
}

// Under the test's X server nothing composites, so the root window holds what is shown on top: an
// open menu, a dialog.
Answer screen_shot(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (picture == nullptr) return Answer::reject("no picture");
  const bool saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr) != FALSE;
  g_object_unref(picture);
  return saved ? Answer::ok(nullptr) : Answer::reject("cannot write " + path);
}

// Opens the menu of the bar named first, then each submenu named after it, as a pointer resting on
// the items would.
Answer open_menu(MainWindow& main, const json& path) {
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(main.menu_bar));
  if (!path.is_array() || path.empty()) return Answer::ok(nullptr);
  GtkWidget* title = find_menu_item(main, json::array({path[0]}));
  if (title == nullptr) return Answer::reject("no such menu");
  gtk_menu_shell_select_item(GTK_MENU_SHELL(main.menu_bar), title);
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
  gtk_menu_popup_at_widget(GTK_MENU(menu), title, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  json walked = json::array({path[0]});
  for (std::size_t i = 1; i < path.size(); ++i) {
    walked.push_back(path[i]);
    GtkWidget* item = find_menu_item(main, walked);
    if (item == nullptr) return Answer::reject("no such menu item");
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), item);
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      gtk_menu_popup_at_widget(GTK_MENU(submenu), item, GDK_GRAVITY_NORTH_EAST, GDK_GRAVITY_NORTH_WEST, nullptr);
      menu = submenu;
    }
  }
  return Answer::ok(nullptr);
}

// The message dialog the window shows over itself, if any.
GtkMessageDialog* shown_question(MainWindow& main) {
  GtkMessageDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_window_get_transient_for(window) == GTK_WINDOW(main.window) &&
        gtk_widget_get_visible(GTK_WIDGET(window))) {
      found = GTK_MESSAGE_DIALOG(window);
    }
  }
  g_list_free(windows);
  return found;
}

void collect_buttons(GtkWidget* widget, gpointer out) {
  if (GTK_IS_BUTTON(widget)) static_cast<std::vector<GtkWidget*>*>(out)->push_back(widget);
  else if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collect_buttons, out);
}

std::vector<GtkWidget*> dialog_buttons(GtkMessageDialog* dialog) {
  std::vector<GtkWidget*> buttons;
  gtk_container_forall(GTK_CONTAINER(dialog), collect_buttons, &buttons);
  return buttons;
}

json describe_question(MainWindow& main) {
  GtkMessageDialog* dialog = shown_question(main);
  if (dialog == nullptr) return nullptr;
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  json buttons = json::array();
  for (GtkWidget* button : dialog_buttons(dialog)) buttons.push_back(gtk_button_get_label(GTK_BUTTON(button)));
  json out = {{"text", text != nullptr ? text : ""},
              {"modal", gtk_window_get_modal(GTK_WINDOW(dialog)) != FALSE},
              {"buttons", std::move(buttons)}};
  g_free(text);
  return out;
}

Answer click_question_button(MainWindow& main, const std::string& label) {
  GtkMessageDialog* dialog = shown_question(main);
  if (dialog == nullptr) return Answer::reject("no question is shown");
  for (GtkWidget* button : dialog_buttons(dialog)) {
    if (label != gtk_button_get_label(GTK_BUTTON(button))) continue;
    gtk_button_clicked(GTK_BUTTON(button));
    return Answer::ok(nullptr);
  }
  return Answer::reject("no button " + label);
}

void offer_clipboard(const json& request, const json& id) {
  const std::string target = request.value("target", "");
  if (target.empty()) return send(id, Answer::reject("no target"));
  const GtkTargetEntry entry{const_cast<gchar*>(target.c_str()), 0, 0};
  auto* text = new std::string(request.value("text", ""));
  const bool owned = gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1,
      [](GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
        const auto* held = static_cast<std::string*>(owner);
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(held->data()), static_cast<gint>(held->size()));
      },
      [](GtkClipboard*, gpointer owner) { delete static_cast<std::string*>(owner); }, text);
  if (!owned) delete text;
  send(id, owned ? Answer::ok(nullptr) : Answer::reject("the clipboard was not taken"));
}

int shown_chooser_windows() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) ++count;
  }
  g_list_free(windows);
  return count;
}

json describe_chooser(MainWindow& main) {
  if (main.chooser == nullptr) return nullptr;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(main.chooser);
  const char* title = gtk_native_dialog_get_title(GTK_NATIVE_DIALOG(main.chooser));
  return {{"title", title != nullptr ? title : ""},
          {"folders", gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER},
          {"multiple", gtk_file_chooser_get_select_multiple(chooser) != FALSE},
          {"modal", gtk_native_dialog_get_modal(GTK_NATIVE_DIALOG(main.chooser)) != FALSE},
          {"windows", shown_chooser_windows()}};
}

Answer answer_chooser(MainWindow& main, const json& request) {
  if (main.chooser == nullptr) return Answer::reject("no chooser is shown");
  std::vector<std::string> paths;
  for (const json& path : request.value("paths", json::array())) {
    if (path.is_string()) paths.push_back(path.get<std::string>());
  }
  finish_chooser(main, std::move(paths));
  return Answer::ok(nullptr);
}

// Another toplevel takes the focus, as another application would; destroyed, it gives it back.
void move_focus(TestControl& control, bool elsewhere) {
  if (control.elsewhere != nullptr) gtk_widget_destroy(control.elsewhere);
  control.elsewhere = nullptr;
  if (!elsewhere) return gtk_window_present(GTK_WINDOW(control.main->window));
  control.elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(control.elsewhere), 100, 100);
  gtk_widget_show(control.elsewhere);
  gtk_window_present(GTK_WINDOW(control.elsewhere));
}

void handle(TestControl& control, std::string_view line) {
  Result<JsonInput> parsed = parse_json_input(line);
  if (!parsed || !parsed.value().root.is_object()) return send(nullptr, Answer::reject("not a JSON object"));
  const json& request = parsed.value().root;
  const json id = request.value("id", json());
  const std::string op = request.value("op", "");
  MainWindow& main = *control.main;
  if (op == "eval") return evaluate(main, request.value("script", ""), id);
  if (op == "menu") {
    GtkWidget* item = find_menu_item(main, request.value("path", json::array()));
    if (item == nullptr) return send(id, Answer::reject("no such menu item"));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    return send(id, Answer::ok(nullptr));
  }
  if (op == "key") return press_key(main, request, id);
  if (op == "drag") return drag(main, request, id);
  if (op == "click") return click(main, request, id);
  if (op == "links") return send(id, Answer::ok(control.links));
  if (op == "window") return send(id, Answer::ok(describe_window(main)));
  if (op == "resize") {
    gtk_window_resize(GTK_WINDOW(main.window), request.value("width", 1), request.value("height", 1));
    return send(id, Answer::ok(nullptr));
  }
  if (op == "screenshot") return screenshot(main, request.value("path", ""), id);
  if (op == "screen_shot") return send(id, screen_shot(request.value("path", "")));
  if (op == "open_menu") return send(id, open_menu(main, request.value("path", json())));
  if (op == "wait_answered") {
    const std::string command = request.value("command", "");
    if (control.answered.count(command) != 0) return send(id, Answer::ok(nullptr));
    control.waiting.emplace_back(command, id);
    return;
  }
  if (op == "deliveries") return send(id, Answer::ok(control.deliveries));
  if (op == "notifications") return send(id, Answer::ok(control.notifications));
  if (op == "focus") {
    move_focus(control, request.value("elsewhere", false));
    return send(id, Answer::ok(nullptr));
  }
  if (op == "clipboard") {
    char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    const json clip = text != nullptr ? json(text) : json();
    g_free(text);
    return send(id, Answer::ok(clip));
  }
  if (op == "offer_clipboard") return offer_clipboard(request, id);
  if (op == "dialog") return send(id, Answer::ok(describe_question(main)));
  if (op == "dialog_button") return send(id, click_question_button(main, request.value("label", "")));
  if (op == "chooser") return send(id, Answer::ok(describe_chooser(main)));
  if (op == "chooser_answer") return send(id, answer_chooser(main, request));
  send(id, Answer::reject("unknown op " + op));
}

void handle_guarded(TestControl& control, std::string_view line) {
  try {
    handle(control, line);
  } catch (const std::exception& e) {  // a request of the wrong shape; nothing escapes into GTK
    send(nullptr, Answer::reject(e.what()));
  }
}

gboolean on_input(gint fd, GIOCondition, gpointer data) {
  auto& control = *static_cast<TestControl*>(data);
  const auto take = [&control](std::string_view line) { handle_guarded(control, line); };
  if (control.input.read_from(fd, take) == LineReader::Read::end) {  // the test is gone; so is klarvo
    stop_jobs_and_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void take_test_control_descriptor() {
  const char* named = std::getenv("KLARVO_TEST_FD");
  if (named == nullptr) return;
  const std::optional<std::uint64_t> fd = parse_unsigned(named);
  g_unsetenv("KLARVO_TEST_FD");
  struct stat info {};
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!fd || *fd < 3 || *fd > 1024 || fstat(static_cast<int>(*fd), &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockname(static_cast<int>(*fd), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.ss_family != AF_UNIX) {
    return;
  }
  control_fd = static_cast<int>(*fd);
  fcntl(control_fd, F_SETFD, FD_CLOEXEC);
}

void start_test_control(MainWindow& main) {
  if (control_fd < 0) return;
  auto* control = new TestControl{};  // lives as long as the process
  control->main = &main;
  main.bridge->on_answered = [control](const std::string& command) {
    control->answered.insert(command);
    std::erase_if(control->waiting, [&](const auto& entry) {
      if (entry.first != command) return false;
      send(entry.second, Answer::ok(nullptr));
      return true;
    });
  };
  main.bridge->on_delivered = [control](const json& message) { control->deliveries.push_back(message); };
  main.bridge->on_notified = [control](const std::string& text) { control->notifications.push_back(text); };
  main.open_link = [control](const std::string& uri) { control->links.push_back(uri); };
  g_unix_fd_add(control_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, control);
}

}  // namespace klarvo
