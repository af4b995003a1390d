#pragma once
// Which of klarvo's two languages a process speaks. Swedish is klarvo's first language and what
// every earlier version spoke, so it is also what an unset or C locale gets.
#include <functional>
#include <optional>
#include <string_view>

namespace klarvo {

enum class Language { kSwedish, kEnglish };

// "sv" or "en": the catalogue's name, and what the page and `--lang` use.
std::string_view language_code(Language language);

// "sv" and "en" exactly; anything else is no language of klarvo's.
std::optional<Language> language_named(std::string_view code);

// A locale name as the environment gives it ("sv_SE.UTF-8", "en_GB", "C", "POSIX", ""): Swedish
// for sv and for the locales that name no language, English for every other language.
Language language_of_locale(std::string_view locale);

using EnvironmentLookup = std::function<const char*(const char*)>;

// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty decides, as it does
// for gettext; LANGUAGE is a list ("en_US:sv") whose first entry counts.
Language language_from_environment(const EnvironmentLookup& lookup);
Language language_from_environment();

// The language this process writes its messages in (a JobResult's `message`, a refusal's text).
// Each program sets it once at start (klarvo-bridge: Swedish unless `--lang en`; klarvo and the
// window: the desktop's), the window again when its language menu changes it.
Language message_language();
void set_message_language(Language language);

}  // namespace klarvo
