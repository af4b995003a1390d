/*
 * Checks how a language is picked from environment variables, how a text's key and named values
 * become a sentence, and that the two catalogues agree. The language cases hand over a lookup
 * function in place of the process environment, so the machine's own locale has no effect.
 * Rendering is compared with whole sentences, so rewording a catalogue entry used here means
 * changing the expectation too. The last test walks both catalogues together from their roots.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "texts/language.h"
#include "texts/text.h"

namespace klarvo {
namespace {

// The rows fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. An empty value counts as unset, and
// "svenska" gives English, so beginning with "sv" is not enough.
TEST(Language, TheFirstSetVariableDecides) {
  struct Case {
    std::map<std::string, std::string> environment;
    Language expected;
  };
  const Case cases[] = {
      {{}, Language::kSwedish},
      {{{"LANG", "C"}}, Language::kSwedish},
      {{{"LANG", "POSIX"}}, Language::kSwedish},
      {{{"LANG", "C.UTF-8"}}, Language::kSwedish},
      {{{"LANG", "sv_SE.UTF-8"}}, Language::kSwedish},
      {{{"LANG", "sv_FI"}}, Language::kSwedish},
      {{{"LANG", "en_US.UTF-8"}}, Language::kEnglish},
      {{{"LANG", "de_DE.UTF-8"}}, Language::kEnglish},
      {{{"LANG", "sv_SE.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, Language::kEnglish},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LC_ALL", "sv_SE.UTF-8"}}, Language::kSwedish},
      {{{"LC_ALL", "sv_SE.UTF-8"}, {"LANGUAGE", "en_US:sv"}}, Language::kEnglish},
      {{{"LANGUAGE", "sv:en"}, {"LANG", "en_US.UTF-8"}}, Language::kSwedish},
      {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, Language::kEnglish},
      {{{"LC_ALL", ""}, {"LANG", "sv_SE.UTF-8"}}, Language::kSwedish},
      {{{"LANG", "svenska"}}, Language::kEnglish},
  };
  for (const Case& c : cases) {
    // An absent variable gives null and an empty one gives "", so both cases are covered.
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(language_from_environment(lookup), c.expected) << shown;
  }
  EXPECT_EQ(language_named("en"), Language::kEnglish);
  EXPECT_EQ(language_named("sv"), Language::kSwedish);
  EXPECT_EQ(language_named("EN"), std::nullopt);
  EXPECT_EQ(language_named("de"), std::nullopt);
}

TEST(Text, FillsNamedValuesTheLanguagesWay) {
  Text encoded{"job.frames_encoded_deleted", {{"frames", 30}, {"deleted", 30}}};
  EXPECT_EQ(render(Language::kSwedish, encoded), "30 frames kodade, 30 PNG raderade");
  EXPECT_EQ(render(Language::kEnglish, encoded), "30 frames encoded, 30 PNGs deleted");

  EXPECT_EQ(format_number(Language::kSwedish, 2.5), "2,5");
  EXPECT_EQ(format_number(Language::kEnglish, 2.5), "2.5");
  EXPECT_EQ(format_number(Language::kSwedish, 1e-3), "0,001");
  EXPECT_EQ(render(Language::kSwedish, Text{"job.ffmpeg_exit", {{"code", 1.5}}}), "ffmpeg avslutade med kod 1,5");

  // A value may itself be a text, said in the same language.
  Text nested{"job.ffmpeg_exit", {{"code", to_json(Text{"job.frames_encoded", {{"frames", 2}}})}}};
  EXPECT_EQ(render(Language::kEnglish, nested), "ffmpeg exited with code 2 frames encoded");
}

// An unknown key, or one such as "job" that names a group, renders as itself. A missing value
// leaves its placeholder, and braces inside a value are not filled in again.
TEST(Text, SlipsShowInsteadOfLosingTheMessage) {
  EXPECT_EQ(render(Language::kEnglish, "job.no_such_text"), "job.no_such_text");
  EXPECT_EQ(render(Language::kSwedish, Text{"job.frames_encoded", {}}), "{frames} frames kodade");
  EXPECT_EQ(render(Language::kSwedish, Text{"job.frames_encoded", {{"frames", "a {b} c"}}}), "a {b} c frames kodade");
  EXPECT_EQ(render(Language::kSwedish, "job"), "job");
}

// Every text exists in both catalogues and asks for the same values in each.
void expect_same_shape(const json& swedish, const json& english, const std::string& at) {
  ASSERT_EQ(swedish.type(), english.type()) << at;
  if (swedish.is_string()) {
    // Sets are compared because the two languages may order or repeat the placeholders
    // differently.
    auto names = [](const json& t) {
      auto list = template_names(t.get<std::string>());
      return std::set<std::string>(list.begin(), list.end());
    };
    EXPECT_EQ(names(swedish), names(english)) << at;
    return;
  }
  ASSERT_TRUE(swedish.is_object()) << at;
  for (const auto& [key, value] : swedish.items()) {
    EXPECT_TRUE(english.contains(key)) << at + key << " is missing in English";
    // The check guards the descent: indexing a const object with an absent key is undefined.
    if (english.contains(key)) expect_same_shape(value, english[key], at + key + ".");
  }
  // Shared keys were compared above, so this pass looks just for extra English ones.
  for (const auto& [key, value] : english.items()) {
    EXPECT_TRUE(swedish.contains(key)) << at + key << " is missing in Swedish";
  }
}

TEST(Catalogues, HoldTheSameTextsWithTheSameValues) {
  // Two empty catalogues would otherwise match and pass.
  ASSERT_FALSE(catalogue(Language::kSwedish).empty());
  expect_same_shape(catalogue(Language::kSwedish), catalogue(Language::kEnglish), "");
}

}  // namespace
}  // namespace klarvo
