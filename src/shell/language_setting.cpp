/*
 * Reads and writes the language choice as one member of a JSON object that may hold other
 * settings. Both directions start from settings_in, and writing changes that one member and puts
 * the whole object back.
 */
#include "shell/language_setting.h"

#include <filesystem>
#include <fstream>

#include "base/json_input.h"
#include "files/file_bytes.h"

namespace klarvo {
namespace {

constexpr char kLanguageSetting[] = "language";
constexpr std::uint64_t kSettingsLimit = 64 * 1024;

// A failed read, a failed parse and a root that is, say, an array all come back as an empty
// object, so callers can look up or set a member without checking first.
json settings_in(const std::string& settings_path) {
  const auto bytes = read_file_bytes_up_to(settings_path, kSettingsLimit);
  if (!bytes) return json::object();
  Result<JsonInput> parsed = parse_json_input(bytes.value());
  if (!parsed || !parsed.value().root.is_object()) return json::object();
  return parsed.value().root;
}

}  // namespace

std::optional<Language> remembered_language(const std::string& settings_path) {
  const json settings = settings_in(settings_path);
  const auto found = settings.find(kLanguageSetting);
  // A member of another type, as in {"language": 3}, counts as no choice; get<std::string> would
  // throw on it.
  if (found == settings.end() || !found->is_string()) return std::nullopt;
  return language_named(found->get<std::string>());
}

Result<Done> remember_language(const std::string& settings_path, std::optional<Language> choice) {
  json settings = settings_in(settings_path);
  // Following the system is stored by removing the member; erasing an absent one does nothing.
  if (choice) settings[kLanguageSetting] = std::string(language_code(*choice));
  else settings.erase(kLanguageSetting);
  std::error_code error;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(std::filesystem::path(settings_path).parent_path(), error);
  if (error) return Result<Done>::failure(error.message());
  // The contents are replaced in an existing file only; an empty first file reads as no choice.
  if (!std::filesystem::exists(settings_path, error)) std::ofstream{settings_path};
  return replace_file_contents(settings_path, dump_json(settings) + "\n");
}

Language window_language(std::optional<Language> remembered, Language system) { return remembered.value_or(system); }

}  // namespace klarvo
