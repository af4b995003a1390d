// "Språk / Language": the system's language, Swedish or English. The choice outlives the window in
// the settings file; the page hears of it at once and keeps its cards.
#include <cstdio>

#include "platform/platform.h"
#include "shell.h"
#include "shell/language_setting.h"

namespace klarvo {
namespace {

constexpr char kLanguageEvent[] = "klarvo:language";

struct Choice {
  MainWindow* main;
  std::optional<Language> language;
};

void choose(MainWindow& main, std::optional<Language> choice) {
  if (Result<Done> kept = remember_language(settings_file(), choice); !kept) {
    // The window still switches; only the next start will not know.
    std::fprintf(stderr, "klarvo: %s: %s\n", settings_file().c_str(), kept.error().c_str());
  }
  set_message_language(window_language(choice, language_from_environment()));
  relabel_menu_bar(main);
  main.bridge->emit(kLanguageEvent, std::string(language_code(message_language())));
}

}  // namespace

void adopt_window_language() {
  set_message_language(window_language(remembered_language(settings_file()), language_from_environment()));
}

GtkWidget* build_language_menu(MainWindow& main) {
  GtkWidget* menu = gtk_menu_new();
  const std::optional<Language> remembered = remembered_language(settings_file());
  GSList* group = nullptr;
  for (const LanguageChoice& choice : language_choices()) {
    GtkWidget* item = gtk_radio_menu_item_new_with_label(group, "");
    group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
    set_label_key(item, choice.key);
    // Set before the handler is connected: showing the remembered choice is no new choice.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), choice.language == remembered);
    g_signal_connect_data(
        item, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* toggled, gpointer data) {
          if (!gtk_check_menu_item_get_active(toggled)) return;
          const auto* chosen = static_cast<Choice*>(data);
          choose(*chosen->main, chosen->language);
        }),
        new Choice{&main, choice.language}, [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); },
        GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

}  // namespace klarvo
