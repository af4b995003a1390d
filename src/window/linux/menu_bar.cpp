// The menu bar on GTK, in the window's language. The items that exist only on macOS are left out;
// the standard items do what GTK applications do, with their usual shortcuts; the help item emits
// "klarvo:show-help". Each item keeps its label's key, so a new language relabels it in place.
#include "shell.h"
#include "texts/text.h"

namespace klarvo {
namespace {

// Builds the menu bar from a table of menus, connects its items to their actions and rewrites the
// labels when the language changes. A click or a shortcut both raise an item's "activate" signal,
// which leads to perform and from there to the web view, the window or a dialog. Labels are looked
// up by a key stored on the widget, so relabelling walks the existing tree and leaves handlers and
// shortcuts alone. The window must exist before build_menu_bar runs, and main.menu_bar must hold
// the bar before relabel_menu_bar does.
struct Shortcut {
  MenuAction action;
  const char* accelerator;
};

// An action without a row here, such as kMinimize, still gets its menu item, just no shortcut.
constexpr Shortcut kShortcuts[] = {
    {MenuAction::kQuit, "<Control>q"},      {MenuAction::kOpen, "<Control>o"},
    {MenuAction::kOpenFolder, "<Control><Shift>o"}, {MenuAction::kUndo, "<Control>z"},
    {MenuAction::kRedo, "<Control><Shift>z"}, {MenuAction::kCut, "<Control>x"},
    {MenuAction::kCopy, "<Control>c"},      {MenuAction::kPaste, "<Control>v"},
    {MenuAction::kSelectAll, "<Control>a"}, {MenuAction::kCloseWindow, "<Control>w"},
    {MenuAction::kHelp, "<Control>question"},
};

// The menu-event handler: only klarvo's own item has work here.
void menu_event(MainWindow& main, std::string_view id) {
  if (id == kHelpItemId) main.bridge->emit(kShowHelpEvent, nullptr);
}

// Actions with no case here fall through to the default and do nothing.
void perform(MainWindow& main, MenuAction action) {
  GtkWindow* window = GTK_WINDOW(main.window);
  const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(main.view, command); };
  switch (action) {
    case MenuAction::kAbout: return show_about_dialog(window);
    case MenuAction::kQuit: return request_quit(main);
    case MenuAction::kUndo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case MenuAction::kRedo: return edit(WEBKIT_EDITING_COMMAND_REDO);
    case MenuAction::kCut: return edit(WEBKIT_EDITING_COMMAND_CUT);
    case MenuAction::kCopy: return edit(WEBKIT_EDITING_COMMAND_COPY);
    case MenuAction::kOpen: return open_chooser(main, false);
    case MenuAction::kOpenFolder: return open_chooser(main, true);
    // Not a plain editing command like its neighbours: the clipboard may hold copied files, which
    // paste() offers to the page instead.
    case MenuAction::kPaste: return paste(main);
    case MenuAction::kSelectAll: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case MenuAction::kMinimize: return gtk_window_iconify(window);
    case MenuAction::kMaximize:
      return gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    case MenuAction::kCloseWindow: return gtk_window_close(window);
    case MenuAction::kHelp: return menu_event(main, kHelpItemId);
    default: return;
  }
}

// What an item's handler needs when it fires. Each connected item owns one, deleted with its
// signal connection; main is only borrowed and has to outlive the menu.
struct ItemAction {
  MainWindow* main;
  MenuAction action;
};

GtkWidget* build_item(MainWindow& main, const MenuItem& item, GtkAccelGroup* accels) {
  if (item.action == MenuAction::kSeparator) return gtk_separator_menu_item_new();
  GtkWidget* widget = gtk_menu_item_new_with_label("");
  set_label_key(widget, item.key);
  // This item only opens a submenu whose entries have handlers of their own, so it returns before
  // a shortcut or action is attached.
  if (item.action == MenuAction::kLanguage) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_language_menu(main));
    return widget;
  }
  if (item.action == MenuAction::kHelp) gtk_widget_set_name(widget, std::string(kHelpItemId).c_str());
  for (const Shortcut& shortcut : kShortcuts) {
    if (shortcut.action != item.action) continue;
    guint key = 0;
    GdkModifierType modifiers{};
    // "<Control><Shift>o", for example, becomes the key o with the Control and Shift modifiers;
    // GTK_ACCEL_VISIBLE below makes the item show it beside its label.
    gtk_accelerator_parse(shortcut.accelerator, &key, &modifiers);
    gtk_widget_add_accelerator(widget, "activate", accels, key, modifiers, GTK_ACCEL_VISIBLE);
  }
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        const auto* target = static_cast<ItemAction*>(data);
        perform(*target->main, target->action);
      }),
      new ItemAction{&main, item.action}, [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); },
      GConnectFlags{});
  return widget;
}

}  // namespace

GtkWidget* build_menu_bar(MainWindow& main) {
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(main.window), accels);
  // The window took its own reference above, which keeps accels valid for the loop below.
  g_object_unref(accels);

  GtkWidget* bar = gtk_menu_bar_new();
  for (const Menu& menu : menu_bar_without_macos_items()) {
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accels);
    for (const MenuItem& item : menu.items) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_item(main, item, accels));
    GtkWidget* title = gtk_menu_item_new_with_label("");
    set_label_key(title, menu.key);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

namespace {

constexpr char kLabelKey[] = "klarvo-label-key";

// Works down through submenus, so the language choices nested inside a menu are reached too.
// Separators count as menu items but carry no key, and so keep no label.
void relabel(GtkWidget* widget, Language language) {
  if (!GTK_IS_MENU_ITEM(widget)) return;
  if (const auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kLabelKey))) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), menu_label(language, key).c_str());
  }
  if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
    gtk_container_foreach(GTK_CONTAINER(submenu), [](GtkWidget* child, gpointer data) {
      relabel(child, *static_cast<Language*>(data));
    }, &language);
  }
}

}  // namespace

void set_label_key(GtkWidget* item, std::string_view key) {
  // The key is copied because a string_view need not end in a null byte nor outlive this call;
  // GLib frees the copy with the item or when another key replaces it.
  g_object_set_data_full(G_OBJECT(item), kLabelKey, g_strndup(key.data(), key.size()), g_free);
  gtk_menu_item_set_label(GTK_MENU_ITEM(item), menu_label(message_language(), key).c_str());
}

void relabel_menu_bar(MainWindow& main) {
  // Reads the current message language, so a caller must set the new one first, as the language
  // menu does.
  Language language = message_language();
  gtk_container_foreach(GTK_CONTAINER(main.menu_bar), [](GtkWidget* title, gpointer data) {
    relabel(title, *static_cast<Language*>(data));
  }, &language);
}

}  // namespace klarvo
