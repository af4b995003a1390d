/*
 * Turns a Text, a catalogue key with named values, into words in a given language. render finds
 * the template by its dotted key in the parsed catalogue and fills each {name}, calling itself for
 * values that are texts in their own right. The other entry points build on it: render_message
 * uses the process's message language, and comparison and stream output go through render_message.
 */
#include "texts/text.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "texts/catalogue_sources.h"

namespace klarvo {
namespace {

// With exceptions off, a failed parse gives a discarded value, which is not an object; the
// catalogue is then empty and each key renders as itself.
json parse_catalogue(std::string_view source) {
  json parsed = json::parse(source, nullptr, /*allow_exceptions=*/false);
  return parsed.is_object() ? parsed : json::object();
}

// Walks one object level for each dotted part: "window.menu.open" goes through "window" and "menu"
// to "open". A key that stops at a section finds an object instead of a string and gives null.
const json* find_template(Language language, std::string_view key) {
  const json* at = &catalogue(language);
  while (!key.empty()) {
    std::size_t dot = key.find('.');
    std::string part{key.substr(0, dot)};
    if (!at->is_object()) return nullptr;
    auto found = at->find(part);
    if (found == at->end()) return nullptr;
    at = &*found;
    key = dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
  }
  return at->is_string() ? at : nullptr;
}

std::string render_value(Language language, const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Must come before the is_number test, which is true for integers too; this way they are written
  // without passing through a double.
  if (value.is_number_integer()) return value.dump();
  if (value.is_number()) return format_number(language, value.get<double>());
  // An object with a text `key` is a nested Text, rendered in the same language as the one around
  // it.
  if (value.is_object() && value.contains("key") && value["key"].is_string()) {
    return render(language, Text{value["key"].get<std::string>(), value.value("values", json::object())});
  }
  return value.dump();
}

}  // namespace

json to_json(const Text& text) {
  return json{{"key", text.key}, {"values", text.values}};
}

// Only the key is required: `values` that are missing or not an object are read as empty.
Result<Text> Codec<Text>::read(const JsonView& view) {
  const json& value = view.value();
  const json* key = value.is_object() ? view.find("key") : nullptr;
  if (key == nullptr || !key->is_string()) return Result<Text>::failure("invalid type: expected a text {key, values}");
  const json* values = view.find("values");
  return Text{key->get<std::string>(), values != nullptr && values->is_object() ? *values : json::object()};
}

std::string render_message(const Text& text) { return render(message_language(), text); }

// The result depends on the current message language, so the same Text can equal different words
// after set_message_language.
bool operator==(const Text& text, std::string_view words) { return render_message(text) == words; }

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << render_message(text); }

std::string render(Language language, const Text& text) {
  const json* found = find_template(language, text.key);
  // An unknown key is shown as itself.
  if (found == nullptr) return text.key;
  const std::string& source = found->get_ref<const std::string&>();
  std::string out;
  out.reserve(source.size());
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t open = source.find('{', at);
    std::size_t close = open == std::string::npos ? open : source.find('}', open);
    // Without a complete pair of braces ahead, the rest of the template is copied as it stands
    // after the loop.
    if (close == std::string::npos) break;
    out.append(source, at, open - at);
    std::string name = source.substr(open + 1, close - open - 1);
    auto value = text.values.is_object() ? text.values.find(name) : text.values.end();
    if (value != text.values.end()) {
      // The inserted text is not scanned again, so braces inside a value stay literal.
      out += render_value(language, *value);
    } else {
      // A name without a value keeps its braces: "{n} of {total}" with only n = 3 gives "3 of
      // {total}".
      out.append(source, open, close - open + 1);
    }
    at = close + 1;
  }
  if (at < source.size()) out.append(source, at);
  return out;
}

std::string render(Language language, std::string_view key) {
  return render(language, Text{std::string{key}});
}

std::string format_number(Language language, double value) {
  if (!std::isfinite(value)) return value > 0 ? "∞" : value < 0 ? "-∞" : "NaN";
  char buffer[64];
  // Without a precision, to_chars writes the shortest form that reads back as the same double,
  // which fits well within the buffer: 0.1 gives "0.1", then "0,1" in Swedish.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string written{buffer, error == std::errc{} ? end : buffer};
  if (language == Language::kSwedish) {
    for (char& c : written) {
      if (c == '.') c = ',';
    }
  }
  return written;
}

// Pairs braces the same way as render and lists each name once, in order of first use: "{a} {b}
// {a}" gives a and b.
std::vector<std::string> template_names(std::string_view text_template) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (true) {
    std::size_t open = text_template.find('{', at);
    if (open == std::string_view::npos) break;
    std::size_t close = text_template.find('}', open);
    if (close == std::string_view::npos) break;
    std::string name{text_template.substr(open + 1, close - open - 1)};
    bool seen = false;
    for (const auto& known : names) seen = seen || known == name;
    if (!seen) names.push_back(std::move(name));
    at = close + 1;
  }
  return names;
}

// Both catalogues are parsed once, on the first call, and live until the program ends, so the
// pointers find_template returns stay valid.
const json& catalogue(Language language) {
  static const json swedish = parse_catalogue(kSwedishCatalogue);
  static const json english = parse_catalogue(kEnglishCatalogue);
  return language == Language::kEnglish ? english : swedish;
}

}  // namespace klarvo
