/*
 * Checks the menu model against Swedish and English wording written out in full. An item carries a
 * key and an action, and menu_label turns the key and a language into text, so a single bar serves
 * both languages. The labels helper flattens a menu into strings, which lets whole menus be
 * compared in order, both for the full bar and for the one without the macOS items.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <string>

namespace klarvo {
namespace {

// A separator becomes a dash and its key is not looked up, so a misplaced separator fails the same
// comparison as a wrong label.
std::vector<std::string> labels(const Menu& menu, Language language) {
  std::vector<std::string> out;
  for (const MenuItem& item : menu.items) {
    out.push_back(item.action == MenuAction::kSeparator ? "—" : menu_label(language, item.key));
  }
  return out;
}

using V = std::vector<std::string>;

struct ShownBar {
  Language language;
  V titles;
  std::vector<V> items;
};

TEST(Menu, FiveMenusWithTheirItemsInOrderInEachLanguage) {
  const std::vector<ShownBar> languages = {
      {Language::kSwedish,
       {"klarvo", "Arkiv", "Redigera", "Fönster", "Hjälp"},
       {{"Om klarvo", "—", "Språk / Language", "—", "Tjänster", "—", "Göm klarvo", "Göm övriga", "Visa alla", "—",
         "Avsluta klarvo"},
        {"Öppna…", "Öppna mapp…"},
        {"Ångra", "Gör om", "—", "Klipp ut", "Kopiera", "Klistra in", "Markera allt"},
        {"Minimera", "Maximera", "—", "Stäng"},
        {"klarvo hjälp"}}},
      {Language::kEnglish,
       {"klarvo", "File", "Edit", "Window", "Help"},
       {{"About klarvo", "—", "Språk / Language", "—", "Services", "—", "Hide klarvo", "Hide Others", "Show All", "—",
         "Quit klarvo"},
        {"Open…", "Open Folder…"},
        {"Undo", "Redo", "—", "Cut", "Copy", "Paste", "Select All"},
        {"Minimize", "Maximize", "—", "Close"},
        {"klarvo Help"}}},
  };
  const std::vector<Menu>& bar = menu_bar();
  // The loops below index titles and items by the bar's size, so another count has to end the test
  // here, before they read past the five expected menus.
  ASSERT_EQ(bar.size(), 5u);
  for (const ShownBar& shown : languages) {
    for (std::size_t i = 0; i < bar.size(); ++i) {
      EXPECT_EQ(menu_label(shown.language, bar[i].key), shown.titles[i]);
      EXPECT_EQ(labels(bar[i], shown.language), shown.items[i]);
    }
  }
  // Labels don't show what an item does, so the actions are checked apart. Separators count as
  // positions: index 2 is the language entry, after "Om klarvo" and a dash.
  EXPECT_EQ(bar[0].items[2].action, MenuAction::kLanguage);
  EXPECT_EQ(bar[1].items[0].action, MenuAction::kOpen);
  EXPECT_EQ(bar[1].items[1].action, MenuAction::kOpenFolder);
  EXPECT_EQ(bar[4].items[0].action, MenuAction::kHelp);
}

TEST(Menu, LanguageChoicesNameEachLanguageInItsOwnWords) {
  const std::vector<std::pair<Language, V>> languages = {
      {Language::kSwedish, {"Systemets språk", "Svenska", "English"}},
      {Language::kEnglish, {"System language", "Svenska", "English"}},
  };
  for (const auto& [language, expected] : languages) {
    V shown;
    for (const LanguageChoice& choice : language_choices()) shown.push_back(menu_label(language, choice.key));
    EXPECT_EQ(shown, expected);
  }
  // The choice for the system's language holds no language of its own. These indexes follow the
  // label order checked above.
  EXPECT_EQ(language_choices()[0].language, std::nullopt);
  EXPECT_EQ(language_choices()[1].language, Language::kSwedish);
  EXPECT_EQ(language_choices()[2].language, Language::kEnglish);
}

TEST(Menu, WithoutMacosItemsKeepsNoDoubleOrTrailingSeparator) {
  const std::vector<Menu> bar = menu_bar_without_macos_items();
  ASSERT_EQ(bar.size(), 5u);
  // Taking Services and the three hide and show items out of the eleven entries leaves three
  // separators in a row before "Avsluta klarvo". They must become one, which gives five entries.
  EXPECT_EQ(labels(bar[0], Language::kSwedish), (V{"Om klarvo", "—", "Språk / Language", "—", "Avsluta klarvo"}));
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(labels(bar[i], Language::kSwedish), labels(menu_bar()[i], Language::kSwedish));
  }
}

}  // namespace
}  // namespace klarvo
