#pragma once
// JSON text as klarvo reads it from the page or a script: the document, plus every key that an
// object gave twice. nlohmann's DOM parser keeps only the last of a repeated key, so the parse
// goes through its SAX interface, which sees each key as it comes.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"

namespace klarvo {

using json = nlohmann::ordered_json;  // objects keep their keys in the order written

// For each object that gives a key more than once, by its JSON pointer: the keys it repeats, each
// once, in the order their repeats came.
using RepeatedKeys = std::unordered_map<std::string, std::vector<std::string>>;

struct JsonInput {
  json root;
  RepeatedKeys repeated;
};

// No request klarvo understands comes near these; past them a text is refused unread, so a hostile
// one costs neither time nor memory.
inline constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses one JSON text of at most kMaxRequestBytes, nested at most kMaxJsonDepth deep; the error is
// nlohmann's description of what is wrong with it, or which limit it passed.
Result<JsonInput> parse_json_input(std::string_view text);

// A value inside a parsed document, with enough context to find its repeated keys.
class JsonView {
 public:
  JsonView(const json& value, std::string pointer, const RepeatedKeys* repeated)
      : value_(&value), pointer_(std::move(pointer)), repeated_(repeated) {}
  explicit JsonView(const JsonInput& input) : JsonView(input.root, "", &input.repeated) {}
  // A view of a document that is known to have no repeated keys (built in code).
  explicit JsonView(const json& value) : JsonView(value, "", nullptr) {}

  const json& value() const { return *value_; }
  const json* find(std::string_view key) const;  // member of an object, or nullptr
  JsonView member(std::string_view key) const;   // requires find(key) != nullptr
  JsonView element(std::size_t index) const;
  // The first key this object gives more than once, or nullptr.
  const std::string* repeated_key() const;
  // Whether this object gives `key` more than once.
  bool repeats_key(std::string_view key) const;

 private:
  const json* value_;
  std::string pointer_;
  const RepeatedKeys* repeated_;
};

// How serde-style messages name a JSON value: `integer `5``, `string "x"`, `map`, ...
std::string describe_json_value(const json& value);

// Writes JSON as klarvo sends it: compact, UTF-8 as UTF-8, invalid bytes replaced rather than thrown.
std::string dump_json(const json& value);

}  // namespace klarvo
