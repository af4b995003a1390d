// The window's remembered language choice in its settings file.
#include "shell/language_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "support/test_support.h"

namespace klarvo::testing {
namespace {

// Checks how the language choice is read from, written to and removed from a JSON settings file,
// and where that file lives. Reading gives an empty optional for whatever does not hold a known
// language, and window_language then uses the fallback passed as its second argument. Writing has
// to leave unrelated settings in place. The file tests work inside a temporary folder, while the
// location test changes environment variables of the whole process and puts them back at the end.
TEST(LanguageSetting, AFileThatHoldsNoChoiceMeansNone) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"broken", "{\"language\": \"en\""},
      {"array", "[\"en\"]"},
      {"unknown", "{\"language\": \"de\"}"},
      {"number", "{\"language\": 1}"},
      {"other settings only", "{\"width\": 900}"},
  };
  // A file that does not exist reads the same as one without a choice; it is not an error.
  EXPECT_EQ(remembered_language((dir / "missing.json").string()), std::nullopt);
  for (const auto& [name, contents] : files) {
    const fs::path file = dir / (name + ".json");
    write_file(file, contents);
    EXPECT_EQ(remembered_language(file.string()), std::nullopt) << name;
    // With nothing remembered the second argument decides, here English.
    EXPECT_EQ(window_language(remembered_language(file.string()), Language::kEnglish), Language::kEnglish) << name;
  }
}

TEST(LanguageSetting, AChoiceIsRememberedAndForgottenKeepingOtherSettings) {
  TempDir dir;
  // Neither config nor klarvo exists yet in the temporary folder, so the first save has to create
  // both.
  const fs::path file = dir / "config/klarvo/settings.json";
  ASSERT_TRUE(remember_language(file.string(), Language::kEnglish));
  EXPECT_EQ(remembered_language(file.string()), Language::kEnglish);
  // The fallback is Swedish here, so an English answer can only come from the file.
  EXPECT_EQ(window_language(remembered_language(file.string()), Language::kSwedish), Language::kEnglish);

  write_file(file, "{\"width\": 900, \"language\": \"en\"}");
  ASSERT_TRUE(remember_language(file.string(), Language::kSwedish));
  // Both sides are parsed before comparing, so spacing and key order in the written file do not
  // matter.
  EXPECT_EQ(nlohmann::json::parse(read_file(file)), nlohmann::json::parse(R"({"width": 900, "language": "sv"})"));
  ASSERT_TRUE(remember_language(file.string(), std::nullopt));
  // Forgetting removes the key altogether rather than storing null, and the width stays.
  EXPECT_EQ(nlohmann::json::parse(read_file(file)), nlohmann::json::parse(R"({"width": 900})"));
  EXPECT_EQ(remembered_language(file.string()), std::nullopt);

  // A broken file is replaced by a sound one.
  write_file(file, "{not json");
  ASSERT_TRUE(remember_language(file.string(), Language::kEnglish));
  EXPECT_EQ(nlohmann::json::parse(read_file(file)), nlohmann::json::parse(R"({"language": "en"})"));
  // Counts what lies in the settings folder after several saves: only settings.json itself may be
  // there.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left beside the settings";
}

TEST(LanguageSetting, SettingsLiveInTheUsersConfigFolder) {
  // The values are copied into strings before setenv is called, since setenv may invalidate the
  // pointers getenv returned.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = config != nullptr ? config : "";
  setenv("HOME", "/home/someone", 1);
  // Only an absolute XDG_CONFIG_HOME is used. A relative or empty one falls back to .config under
  // HOME, which is why HOME is set to a known path first.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/conf", "/tmp/conf/klarvo/settings.json"},
      {"relative/conf", "/home/someone/.config/klarvo/settings.json"},
      {"", "/home/someone/.config/klarvo/settings.json"},
  };
  for (const auto& [variable, expected] : cases) {
    setenv("XDG_CONFIG_HOME", variable.c_str(), 1);
    EXPECT_EQ(settings_file(), expected) << variable;
  }
  setenv("HOME", home.c_str(), 1);
  // The old pointer is only compared with null here, to tell a variable that was unset from one
  // that was set but empty; the text comes from the saved copy.
  if (config != nullptr) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace klarvo::testing
