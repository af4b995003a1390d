#include "shell/menu.h"

#include <gtest/gtest.h>

#include <string>

namespace klarvo {
namespace {

std::vector<std::string> labels(const Menu& menu) {
  std::vector<std::string> out;
  for (const MenuItem& item : menu.items) out.emplace_back(item.action == MenuAction::kSeparator ? "—" : item.label);
  return out;
}

TEST(Menu, FiveMenusWithTheirItemsInOrder) {
  const std::vector<Menu>& bar = menu_bar();
  ASSERT_EQ(bar.size(), 5u);
  using V = std::vector<std::string>;
  EXPECT_EQ(bar[0].label, "klarvo");
  EXPECT_EQ(labels(bar[0]), (V{"Om klarvo", "—", "Tjänster", "—", "Göm klarvo", "Göm övriga", "Visa alla", "—",
                               "Avsluta klarvo"}));
  EXPECT_EQ(bar[1].label, "Arkiv");
  EXPECT_EQ(labels(bar[1]), (V{"Öppna…", "Öppna mapp…"}));
  EXPECT_EQ(bar[1].items[0].action, MenuAction::kOpen);
  EXPECT_EQ(bar[1].items[1].action, MenuAction::kOpenFolder);
  EXPECT_EQ(bar[2].label, "Redigera");
  EXPECT_EQ(labels(bar[2]), (V{"Ångra", "Gör om", "—", "Klipp ut", "Kopiera", "Klistra in", "Markera allt"}));
  EXPECT_EQ(bar[3].label, "Fönster");
  EXPECT_EQ(labels(bar[3]), (V{"Minimera", "Maximera", "—", "Stäng"}));
  EXPECT_EQ(bar[4].label, "Hjälp");
  EXPECT_EQ(labels(bar[4]), (V{"klarvo hjälp"}));
  EXPECT_EQ(bar[4].items[0].action, MenuAction::kHelp);
}

TEST(Menu, WithoutMacosItemsKeepsNoDoubleOrTrailingSeparator) {
  const std::vector<Menu> bar = menu_bar_without_macos_items();
  ASSERT_EQ(bar.size(), 5u);
  using V = std::vector<std::string>;
  EXPECT_EQ(labels(bar[0]), (V{"Om klarvo", "—", "Avsluta klarvo"}));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(labels(bar[i]), labels(menu_bar()[i]));
}

}  // namespace
}  // namespace klarvo
