/*
 * Maps between languages, their codes and locale names, picks a language from the environment, and
 * holds the process-wide message language. The environment lookup is passed in as a function, with
 * std::getenv as the ordinary one.
 */
#include "texts/language.h"

#include <atomic>
#include <cstdlib>

namespace klarvo {
namespace {

// Atomic so that threads may read it while another sets it; relaxed order is enough because no
// other data is published along with it.
std::atomic<Language> current_message_language{Language::kSwedish};

}  // namespace

std::string_view language_code(Language language) {
  return language == Language::kEnglish ? "en" : "sv";
}

std::optional<Language> language_named(std::string_view code) {
  if (code == "sv") return Language::kSwedish;
  if (code == "en") return Language::kEnglish;
  return std::nullopt;
}

Language language_of_locale(std::string_view locale) {
  // Cuts territory, encoding and modifier: "sv_SE.UTF-8" becomes "sv" and "C.UTF-8" becomes "C",
  // both Swedish; "en_GB" becomes "en".
  std::string_view name = locale.substr(0, locale.find_first_of("_.@"));
  if (name.empty() || name == "C" || name == "POSIX" || name == "sv") return Language::kSwedish;
  return Language::kEnglish;
}

Language language_from_environment(const EnvironmentLookup& lookup) {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(variable);
    // A variable set to the empty string counts as unset, and the search goes on.
    if (value == nullptr || *value == '\0') continue;
    std::string_view first{value};
    // "en_US:sv" is cut to "en_US", which gives English; without a colon the whole value is used.
    return language_of_locale(first.substr(0, first.find(':')));
  }
  return Language::kSwedish;
}

Language language_from_environment() {
  return language_from_environment([](const char* name) { return std::getenv(name); });
}

}  // namespace klarvo

namespace klarvo {

Language message_language() { return current_message_language.load(std::memory_order_relaxed); }

void set_message_language(Language language) {
  current_message_language.store(language, std::memory_order_relaxed);
}

}  // namespace klarvo
