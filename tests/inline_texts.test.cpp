// Every text the native side shows comes from the catalogues: a string literal in the covered
// sources that holds Swedish letters, or words of a Swedish template, is a text written inline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "texts/language.h"
#include "texts/text.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

// Folders under src, searched with their subfolders. One that is missing fails the test below, so
// a renamed folder can't drop out of the check unnoticed.
const char* const kCoveredFolders[] = {"base",  "texts", "platform", "process",      "files",  "formats", "media",
                                       "jobs",  "app",   "bridge",   "media_reader", "assets", "shell",   "cli",
                                       "window"};
const char* const kCoveredFiles[] = {"presets.cpp", "presets.h"};

// `line` is where the literal opens, counted from 1; `text` is what stands between the quotes,
// escapes left as written.
struct Literal {
  int line;
  std::string text;
};

// The cast is needed because the sources hold UTF-8: a negative char passed to isalnum is
// undefined behaviour.
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Where the literal that opens at `at` (its quote) ends, after its closing quote.
std::size_t end_of_quoted(const std::string& source, std::size_t at, char quote) {
  // A backslash takes the next character with it, so \" doesn't close the literal. A line break
  // ends it too, which keeps a stray quote from swallowing the rest of the file.
  std::size_t i = at + 1;
  while (i < source.size() && source[i] != quote && source[i] != '\n') i += source[i] == '\\' ? 2 : 1;
  return std::min(i + 1, source.size());
}

// The string literals of a C++ source, comments skipped; a raw string R"x(...)x" is one literal.
std::vector<Literal> string_literals(const std::string& source) {
  std::vector<Literal> found;
  int line = 1;
  std::size_t i = 0;
  // The scan moves on only through this, so `line` counts the line breaks inside comments and raw
  // strings as well.
  const auto advance_to = [&](std::size_t end) {
    for (; i < end && i < source.size(); ++i) line += source[i] == '\n';
  };
  while (i < source.size()) {
    const char c = source[i];
    const char next = i + 1 < source.size() ? source[i + 1] : '\0';
    if (c == '/' && next == '/') {
      advance_to(source.find('\n', i) == std::string::npos ? source.size() : source.find('\n', i));
    } else if (c == '/' && next == '*') {
      const std::size_t close = source.find("*/", i + 2);
      advance_to(close == std::string::npos ? source.size() : close + 2);
    } else if (c == '"' && i > 0 && source[i - 1] == 'R') {
      const std::size_t open = source.find('(', i);
      // For R"j( the delimiter between quote and parenthesis is "j", so the literal runs to )j".
      // This branch has to come before the plain one, or quotes inside a raw string would split
      // it.
      const std::string closing = ")" + source.substr(i + 1, open - i - 1) + "\"";
      const std::size_t close = source.find(closing, open);
      const std::size_t end = close == std::string::npos ? source.size() : close + closing.size();
      found.push_back({line, source.substr(open + 1, close - open - 1)});
      advance_to(end);
    } else if (c == '"') {
      const std::size_t end = end_of_quoted(source, i, '"');
      // `end` lies past the closing quote, so the length leaves out both quotes: for "ab" at 0,
      // end is 4 and 2 characters are taken.
      found.push_back({line, source.substr(i + 1, end - i - 2)});
      advance_to(end);
    } else if (c == '\'' && !(i > 0 && is_word_char(source[i - 1]))) {
      advance_to(end_of_quoted(source, i, '\''));  // a character; after a digit it separates digits
    } else {
      advance_to(i + 1);
    }
  }
  return found;
}

// Counts words with at least one ASCII letter; numbers and signs don't count, so "ProRes 422 HQ"
// is two words.
std::size_t word_count(const std::string& text) {
  std::istringstream words(text);
  std::size_t count = 0;
  for (std::string word; words >> word;) {
    count += std::any_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  }
  return count;
}

// Searches the nested catalogue down to its strings; the piece may stand anywhere inside one of
// them.
bool holds(const json& section, const std::string& piece) {
  if (section.is_string()) return section.get_ref<const std::string&>().find(piece) != std::string::npos;
  for (const auto& item : section) {
    if (holds(item, piece)) return true;
  }
  return false;
}

void collect_fragments(const json& section, std::vector<std::string>& fragments) {
  if (!section.is_string()) {
    for (const auto& item : section) collect_fragments(item, fragments);
    return;
  }
  const std::string& text = section.get_ref<const std::string&>();
  std::size_t at = 0;
  while (at <= text.size()) {
    // The text up to the next placeholder, or up to the end when there is none. "a b {n} c d"
    // gives "a b" and then "c d".
    const std::size_t open = std::min(text.find('{', at), text.size());
    std::string piece = text.substr(at, open - at);
    // The spaces next to a placeholder are dropped, so a literal matches however it spaces the
    // value. A piece of nothing but spaces becomes empty and fails the word count.
    piece.erase(0, piece.find_first_not_of(" "));
    piece.erase(piece.find_last_not_of(" ") + 1);
    // Words the English catalogue says alike ("ProRes 422 HQ") are names, not Swedish.
    if (word_count(piece) >= 2 && !holds(catalogue(Language::kEnglish), piece)) fragments.push_back(piece);
    const std::size_t close = text.find('}', open);
    // Also the way out after the last piece, when `open` is already the end of the text.
    if (close == std::string::npos) break;
    at = close + 1;
  }
}

// Each run of two or more words between a Swedish template's values.
const std::vector<std::string>& swedish_fragments() {
  // Built on first use and kept, since it is asked for again with each literal checked.
  static const std::vector<std::string> fragments = [] {
    std::vector<std::string> found;
    collect_fragments(catalogue(Language::kSwedish), found);
    return found;
  }();
  return fragments;
}

// Why a literal is a text written inline, or empty when it is none.
std::string inline_text(const std::string& literal) {
  // Strings and not chars, since each of these letters is two bytes in UTF-8.
  for (const char* letter : {"å", "ä", "ö", "Å", "Ä", "Ö"}) {
    if (literal.find(letter) != std::string::npos) return "Swedish letter " + std::string(letter);
  }
  for (const std::string& fragment : swedish_fragments()) {
    if (literal.find(fragment) != std::string::npos) return "catalogue words \"" + fragment + "\"";
  }
  return {};
}

std::vector<std::string> inline_texts_in(const std::string& source) {
  std::vector<std::string> found;
  // A literal is reported once, with the first reason found, however many it has.
  for (const Literal& literal : string_literals(source)) {
    const std::string why = inline_text(literal.text);
    if (!why.empty()) found.push_back(std::to_string(literal.line) + ": \"" + literal.text + "\" (" + why + ")");
  }
  return found;
}

std::string read_source(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InlineTexts, TheCheckFindsTextsInCodeAndNotInComments) {
  struct Case {
    const char* source;
    std::size_t found;
  };
  // The cases cover the scanner as well as the words: a raw string with quotes inside, digit
  // separators and a character before a comment's end, and an escaped quote that must not end its
  // literal. In the last one only the second literal counts. Catalogue keys and English messages
  // pass.
  const Case cases[] = {
      {R"(return fail("utfilen är en mapp");)", 1},
      {R"(msg = std::to_string(n) + " frames kodade, " + d;)", 1},
      {R"(x = "ffmpeg avslutade med kod " + code;)", 1},
      {"s = R\"j({\"label\":\"Bild → PNG\"})j\";", 1},
      {"// \"utfilen är en mapp\" is refused\nint a = 1'000'000; char c = 'a';", 0},
      {"/* \"källan har inget ljud\" */ run({\"-c:a\", \"pcm_s16le\"});", 0},
      {R"(Text{"job.output_is_folder"}; fail("invalid args `path`");)", 0},
      {R"(a = "\"quoted\" ok"; b = "ingen sökväg";)", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_texts_in(c.source).size(), c.found) << c.source;
}

TEST(InlineTexts, NoCoveredSourceWritesATextInline) {
  const fs::path src = fs::path(KLARVO_TEST_SOURCE_DIR) / "src";
  std::vector<fs::path> files;
  for (const char* folder : kCoveredFolders) {
    ASSERT_TRUE(fs::is_directory(src / folder)) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry.path());
    }
  }
  for (const char* file : kCoveredFiles) files.push_back(src / file);
  // Guards against a pass with nothing checked, as when the source folder or the extension filter
  // is wrong.
  EXPECT_GT(files.size(), 100u);
  for (const fs::path& file : files) {
    for (const std::string& found : inline_texts_in(read_source(file))) {
      // Doesn't stop the test, so one run lists the inline texts of all covered files.
      ADD_FAILURE() << fs::relative(file, src).string() << ":" << found;
    }
  }
}

}  // namespace
}  // namespace klarvo
