#pragma once
// The language chosen in the window's language menu, kept in the settings file ({"language": "en"})
// so the next start speaks it too. Following the system's language is the absence of a choice.
#include <optional>
#include <string>

#include "base/result.h"
#include "texts/language.h"

namespace klarvo {

// The remembered choice; nothing when the file is missing, unreadable, not JSON or names no language.
std::optional<Language> remembered_language(const std::string& settings_path);

// Keeps `choice` (nothing: follow the system) and every other setting in the file, which is written
// whole and renamed into place; its folder is made when missing.
Result<Done> remember_language(const std::string& settings_path, std::optional<Language> choice);

// What the window speaks: the remembered choice, else the desktop's language.
Language window_language(std::optional<Language> remembered, Language system);

}  // namespace klarvo
