#pragma once
// A text klarvo shows, as a key into the catalogues plus the values its template names. A job keeps
// it as such, so each front end can say it in its own language: the page in the page's, a script
// talking to klarvo-bridge in the bridge's.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_input.h"
#include "base/record.h"
#include "texts/language.h"

namespace klarvo {

// values: an object of named values, each a string (put in as it is), a number (written the
// language's way: "2,5" in Swedish, "2.5" in English) or another text as {"key", "values"}.
struct Text {
  std::string key;
  json values = json::object();

  bool operator==(const Text&) const = default;
};

// A text equals the words it renders to in this process's message language, so that a caller
// holding the words it expects can ask whether a text says them.
bool operator==(const Text& text, std::string_view words);
std::ostream& operator<<(std::ostream& out, const Text& text);

// {"key": ..., "values": {...}}, which the page renders with its own copy of the catalogues.
json to_json(const Text& text);

// A Text as a record's field: written as to_json gives it, read back from the same shape.
template <>
struct Codec<Text> {
  static json write(const Text& text) { return to_json(text); }
  static Result<Text> read(const JsonView& view);
};

// The text in the language this process writes its messages in.
std::string render_message(const Text& text);

// The template in the language's catalogue with every {name} replaced by its value. A key that is
// missing gives the key itself and a name without a value stays as written, so a slip shows up in
// the text instead of taking a message away.
std::string render(Language language, const Text& text);
std::string render(Language language, std::string_view key);

// A number as the language writes it: the shortest form that reads back the same, with the
// language's decimal separator.
std::string format_number(Language language, double value);

// The names a template asks for, in the order they first appear.
std::vector<std::string> template_names(std::string_view text_template);

// A language's whole catalogue: sections of keys ("job", "cli", ...) with their templates; a key
// "job.frames_encoded" is the template at ["job"]["frames_encoded"].
const json& catalogue(Language language);

}  // namespace klarvo
