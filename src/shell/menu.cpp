/*
 * Holds the menus and language choices as constant tables of catalogue keys, and derives from the
 * full menu bar a variant for systems other than macOS. Labels are looked up separately through
 * menu_label, so the tables stay the same whatever language is shown.
 */
#include "shell/menu.h"

#include "texts/text.h"

namespace klarvo {

std::string menu_label(Language language, std::string_view key) { return render(language, key); }

const std::vector<LanguageChoice>& language_choices() {
  static const std::vector<LanguageChoice> choices = {
      {std::nullopt, "window.language.system"},
      {Language::kSwedish, "window.language.swedish"},
      {Language::kEnglish, "window.language.english"},
  };
  return choices;
}

const std::vector<Menu>& menu_bar() {
  using enum MenuAction;
  // An empty `{}` item is a separator, because that is MenuItem's default action; a third value of
  // true marks an item as macOS only. The table is built once and callers share a reference to it.
  static const std::vector<Menu> bar = {
      {"window.menu.app",
       {{kAbout, "window.menu.about"},
        {},
        {kLanguage, "window.menu.language"},
        {},
        {kServices, "window.menu.services", true},
        {},
        {kHide, "window.menu.hide", true},
        {kHideOthers, "window.menu.hide_others", true},
        {kShowAll, "window.menu.show_all", true},
        {},
        {kQuit, "window.menu.quit"}}},
      {"window.menu.file", {{kOpen, "window.menu.open"}, {kOpenFolder, "window.menu.open_folder"}}},
      {"window.menu.edit",
       {{kUndo, "window.menu.undo"},
        {kRedo, "window.menu.redo"},
        {},
        {kCut, "window.menu.cut"},
        {kCopy, "window.menu.copy"},
        {kPaste, "window.menu.paste"},
        {kSelectAll, "window.menu.select_all"}}},
      {"window.menu.window",
       {{kMinimize, "window.menu.minimize"}, {kMaximize, "window.menu.maximize"}, {}, {kCloseWindow, "window.menu.close"}}},
      {"window.menu.help", {{kHelp, "window.menu.klarvo_help"}}},
  };
  return bar;
}

// Works on copies and leaves the shared table alone. The eleven entries of the first menu shrink
// to five: About, separator, Language, separator, Quit.
std::vector<Menu> menu_bar_without_macos_items() {
  std::vector<Menu> out;
  for (const Menu& menu : menu_bar()) {
    Menu kept{menu.key, {}};
    for (const MenuItem& item : menu.items) {
      if (item.macos_only) continue;
      const bool separator = item.action == MenuAction::kSeparator;
      // Compares with the last item kept, not the last one in the table, so the separators on both
      // sides of a dropped group collapse into one.
      if (separator && (kept.items.empty() || kept.items.back().action == MenuAction::kSeparator)) continue;
      kept.items.push_back(item);
    }
    // One removal is enough, since two separators never stand next to each other in `kept`.
    if (!kept.items.empty() && kept.items.back().action == MenuAction::kSeparator) kept.items.pop_back();
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace klarvo
