#include "base/json_input.h"

#include <algorithm>
#include <limits>

namespace klarvo {
namespace {

std::string escape_pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Builds the DOM like nlohmann's own SAX DOM parser and notes repeated keys on the way. An open
// container remembers only its parent and its own name in it; the JSON pointer is spelled out only
// for an object that repeats a key, once. An object finds its keys through a hash of its own rather
// than the ordered map's search, which would make an object of many keys cost quadratic time.
class RecordingBuilder : public nlohmann::json_sax<json> {
 public:
  explicit RecordingBuilder(JsonInput& out) : out_(out) {}

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& k) override {
    Frame& top = stack_.back();
    const auto [known, fresh] = top.keys.try_emplace(k, Member{top.keys.size(), false});
    pending_slot_ = fresh ? kNewMember : known->second.slot;
    if (!fresh && !known->second.repeated) {
      known->second.repeated = true;
      if (!top.repeats) top.repeats = &out_.repeated[pointer_of(stack_.size() - 1)];
      top.repeats->push_back(k);
    }
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (error_.empty()) error_ = e.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kNewMember = std::numeric_limits<std::size_t>::max();

  struct Member {
    std::size_t slot;  // its place in the object
    bool repeated;
  };
  struct Frame {
    json* value;
    std::string token;  // its name in its parent: an escaped key or an index
    std::unordered_map<std::string, Member> keys;
    std::vector<std::string>* repeats = nullptr;  // once the object repeats a key
  };

  std::string pointer_of(std::size_t depth) const {
    std::string pointer;
    for (std::size_t i = 1; i <= depth; ++i) pointer += "/" + stack_[i].token;
    return pointer;
  }

  // Places a value where the parser is; returns where it landed and its name there.
  std::pair<json*, std::string> place(json&& v, bool named) {
    if (stack_.empty()) {
      out_.root = std::move(v);
      return {&out_.root, ""};
    }
    Frame& top = stack_.back();
    if (top.value->is_object()) {
      std::string token = named ? escape_pointer_token(pending_key_) : std::string();
      json& slot = member_slot(top);
      slot = std::move(v);
      return {&slot, std::move(token)};
    }
    top.value->push_back(std::move(v));
    return {&top.value->back(), named ? std::to_string(top.value->size() - 1) : std::string()};
  }
  // A repeated key keeps its first place and takes the last value, as nlohmann's own parser does.
  json& member_slot(Frame& top) {
    auto& members = static_cast<json::object_t::Container&>(top.value->get_ref<json::object_t&>());
    if (pending_slot_ != kNewMember) return members[pending_slot_].second;
    return members.emplace_back(std::move(pending_key_), json()).second;
  }
  bool put(json&& v) {
    place(std::move(v), false);
    return true;
  }
  bool open(json&& container) {
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    auto [where, token] = place(std::move(container), true);
    stack_.push_back({where, std::move(token), {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  JsonInput& out_;
  std::vector<Frame> stack_;
  std::string pending_key_;
  std::size_t pending_slot_ = kNewMember;
  std::string error_;
};

}  // namespace

Result<JsonInput> parse_json_input(std::string_view text) {
  if (text.size() > kMaxRequestBytes) {
    return Result<JsonInput>::failure("longer than " + std::to_string(kMaxRequestBytes / (1024 * 1024)) + " MiB");
  }
  JsonInput input;
  RecordingBuilder builder(input);
  bool parsed = false;
  try {
    parsed = json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    return Result<JsonInput>::failure(e.what());
  }
  if (!parsed) return Result<JsonInput>::failure(builder.error());
  return input;
}

const json* JsonView::find(std::string_view key) const {
  if (!value_->is_object()) return nullptr;
  const auto it = value_->find(std::string(key));
  return it == value_->end() ? nullptr : &*it;
}

JsonView JsonView::member(std::string_view key) const {
  return JsonView(*find(key), pointer_ + "/" + escape_pointer_token(key), repeated_);
}

JsonView JsonView::element(std::size_t index) const {
  return JsonView(value_->at(index), pointer_ + "/" + std::to_string(index), repeated_);
}

const std::string* JsonView::repeated_key() const {
  if (repeated_ == nullptr) return nullptr;
  const auto found = repeated_->find(pointer_);
  return found == repeated_->end() ? nullptr : &found->second.front();
}

bool JsonView::repeats_key(std::string_view key) const {
  if (repeated_ == nullptr) return false;
  const auto found = repeated_->find(pointer_);
  return found != repeated_->end() && std::find(found->second.begin(), found->second.end(), key) != found->second.end();
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + dump_json(value);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unsupported value";
  }
}

std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace klarvo
