#pragma once
// klarvo's menu bar as data. Each system draws it with its own toolkit; the standard items keep
// the system's own action and shortcut, only their labels are klarvo's. Labels are catalogue keys,
// so a change of language relabels the menus in place.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "texts/language.h"

namespace klarvo {

enum class MenuAction {
  kSeparator,
  kAbout, kServices, kHide, kHideOthers, kShowAll, kQuit,
  kOpen, kOpenFolder,
  kUndo, kRedo, kCut, kCopy, kPaste, kSelectAll,
  kMinimize, kMaximize, kCloseWindow,
  kHelp,
  kLanguage,  // opens the language choices below
};

struct MenuItem {
  MenuAction action = MenuAction::kSeparator;
  std::string_view key;  // the label's key in section "window"
  bool macos_only = false;  // Services, Hide, Hide Others and Show All have no counterpart elsewhere
};

struct Menu {
  std::string_view key;
  std::vector<MenuItem> items;
};

inline constexpr std::string_view kHelpItemId = "klarvo_help";
inline constexpr std::string_view kShowHelpEvent = "klarvo:show-help";

// A label as the language says it.
std::string menu_label(Language language, std::string_view key);

// The choices of the language menu: the system's language (nothing chosen), Swedish, English.
struct LanguageChoice {
  std::optional<Language> language;
  std::string_view key;
};
const std::vector<LanguageChoice>& language_choices();

// The five menus in their order, every item included.
const std::vector<Menu>& menu_bar();

// The menu bar without the items that exist only on macOS, and without the separators that their
// absence leaves at an end of a menu or next to another separator.
std::vector<Menu> menu_bar_without_macos_items();

}  // namespace klarvo
