#include "shell/menu.h"

namespace klarvo {

const std::vector<Menu>& menu_bar() {
  using enum MenuAction;
  static const std::vector<Menu> bar = {
      {"klarvo",
       {{kAbout, "Om klarvo"},
        {},
        {kServices, "Tjänster", true},
        {},
        {kHide, "Göm klarvo", true},
        {kHideOthers, "Göm övriga", true},
        {kShowAll, "Visa alla", true},
        {},
        {kQuit, "Avsluta klarvo"}}},
      {"Arkiv", {{kOpen, "Öppna…"}, {kOpenFolder, "Öppna mapp…"}}},
      {"Redigera",
       {{kUndo, "Ångra"},
        {kRedo, "Gör om"},
        {},
        {kCut, "Klipp ut"},
        {kCopy, "Kopiera"},
        {kPaste, "Klistra in"},
        {kSelectAll, "Markera allt"}}},
      {"Fönster", {{kMinimize, "Minimera"}, {kMaximize, "Maximera"}, {}, {kCloseWindow, "Stäng"}}},
      {"Hjälp", {{kHelp, "klarvo hjälp"}}},
  };
  return bar;
}

std::vector<Menu> menu_bar_without_macos_items() {
  std::vector<Menu> out;
  for (const Menu& menu : menu_bar()) {
    Menu kept{menu.label, {}};
    for (const MenuItem& item : menu.items) {
      if (item.macos_only) continue;
      const bool separator = item.action == MenuAction::kSeparator;
      if (separator && (kept.items.empty() || kept.items.back().action == MenuAction::kSeparator)) continue;
      kept.items.push_back(item);
    }
    if (!kept.items.empty() && kept.items.back().action == MenuAction::kSeparator) kept.items.pop_back();
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace klarvo
