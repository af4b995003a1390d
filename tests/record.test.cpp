// The reading and writing rules every record shares, shown on a record made for the purpose.
#include <gtest/gtest.h>

#include <cmath>

#include "base/record.h"

namespace klarvo {
namespace {

// The nested record. Its `crf` is 32 bits wide where `Sample::quality` is 8, so the rejection
// table meets two different range limits. The initialisers 20 and false are what a missing or null
// key leaves behind.
struct Inner {
  std::uint32_t crf = 20;
  bool flag = false;
};

// Has a member for each kind of value the tests read: text, optional text, a small integer, a
// float, a list and a nested record. Of these `name` alone is required, because it is registered
// with `field`; the others keep the initialisers given here when their key is missing or null.
struct Sample {
  std::string name;
  std::optional<std::string> note;
  std::uint8_t quality = 95;
  double ratio = 1.5;
  std::vector<std::string> tags;
  Inner inner;
};

}  // namespace

// An explicit specialisation has to sit in a namespace that encloses its primary template, so the
// unnamed namespace is closed before it and opened again after. It must also come before the first
// use that would instantiate it.
template <>
struct Record<Inner> {
  // This text ends up in messages: an array in place of the object gives "expected struct Inner".
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{optional("crf", &Inner::crf), optional("flag", &Inner::flag)};
};

template <>
struct Record<Sample> {
  static constexpr std::string_view name = "Sample";
  // The order of this tuple is the order of the keys in written output, which the writer test
  // compares as one exact string. Moving an entry changes that string.
  static constexpr auto fields = std::tuple{
      field("name", &Sample::name),         optional("note", &Sample::note), optional("quality", &Sample::quality),
      optional("ratio", &Sample::ratio),    optional("tags", &Sample::tags), optional("inner", &Sample::inner)};
};

namespace {

// Parses and then reads, as two separate failures. The "parse: " prefix keeps malformed text from
// passing as one of the reader's own reasons, since the table compares whole messages. The parsed
// input is a local that outlives the view made on it.
Result<Sample> read(std::string_view text) {
  Result<JsonInput> input = parse_json_input(text);
  if (!input) return Result<Sample>::failure("parse: " + input.error());
  return read_value<Sample>(JsonView(input.value()));
}

TEST(RecordReader, RejectsWithSerdeStyleReasons) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // "invalid type" means the wrong kind of value and "invalid value" the right kind out of range.
  // So 256 is an invalid value for a u8, whose top is 255, while 20.0 is an invalid type for a u32
  // even though it is a whole number. 18446744073709551615 is 2^64 - 1 and must be told digit for
  // digit, not rounded through a double.
  const Case cases[] = {
      {R"({})", "missing field `name`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"name":"a","name":"b"})", "duplicate field `name`"},
      {R"({"name":"a","inner":{"crf":1,"crf":2}})", "duplicate field `crf`"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","quality":256})", "invalid value: integer `256`, expected u8"},
      {R"({"name":"a","quality":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"name":"a","quality":9.5})", "invalid type: floating point `9.5`, expected u8"},
      {R"({"name":"a","quality":"95"})", "invalid type: string \"95\", expected u8"},
      {R"({"name":"a","inner":{"crf":-20}})", "invalid value: integer `-20`, expected u32"},
      {R"({"name":"a","inner":{"crf":20.0}})", "invalid type: floating point `20.0`, expected u32"},
      {R"({"name":"a","inner":{"crf":18446744073709551615}})",
       "invalid value: integer `18446744073709551615`, expected u32"},
      {R"({"name":"a","inner":[1]})", "invalid type: sequence, expected struct Inner"},
      {R"({"name":"a","inner":{"flag":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"name":"a","tags":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"name":"a","tags":["x",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"a","ratio":true})", "invalid type: boolean `true`, expected f64"},
      {R"([1,2])", "invalid type: sequence, expected struct Sample"},
  };
  for (const Case& c : cases) {
    Result<Sample> got = read(c.json);
    ASSERT_FALSE(got.ok()) << c.json;
    EXPECT_EQ(got.error(), c.reason) << c.json;
  }
}

// Three routes to the same defaults: keys left out, keys set to null, and unknown keys beside an
// empty `inner`. Null works this way for optional fields only; a null `name` is rejected in the
// table above.
TEST(RecordReader, MissingOrNullOptionalsTakeTheirDefaultsAndUnknownKeysAreIgnored) {
  for (const char* text : {R"({"name":"a"})",
                           R"({"name":"a","note":null,"quality":null,"ratio":null,"tags":null,"inner":null})",
                           R"({"name":"a","extra":{"deep":[1,2]},"inner":{},"x":1})"}) {
    Result<Sample> got = read(text);
    ASSERT_TRUE(got.ok()) << text << ": " << got.error();
    const Sample& s = got.value();
    EXPECT_EQ(s.name, "a");
    EXPECT_FALSE(s.note.has_value());
    EXPECT_EQ(s.quality, 95);
    EXPECT_EQ(s.ratio, 1.5);
    EXPECT_TRUE(s.tags.empty());
    EXPECT_EQ(s.inner.crf, 20u);
  }
}

// Edge values that must survive: 255 is the largest u8, the integer 2 is accepted for a double,
// and a given `crf` of 0 must not be taken for absent and turned into the default 20.
TEST(RecordReader, ReadsEveryKindOfValue) {
  Result<Sample> got =
      read(R"({"name":"klipp → ä","note":"n","quality":255,"ratio":2,"tags":["a","b"],"inner":{"crf":0,"flag":true}})");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().name, "klipp → ä");
  EXPECT_EQ(got.value().note, "n");
  EXPECT_EQ(got.value().quality, 255);
  EXPECT_EQ(got.value().ratio, 2.0);
  EXPECT_EQ(got.value().tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(got.value().inner.flag);
  EXPECT_EQ(got.value().inner.crf, 0u);
}

// The document a repeated key leaves is nlohmann's own (the key in its first place, with its last
// value), and each object tells the first key it repeats, however many keys it has.
TEST(JsonInput, RepeatedKeysKeepTheirPlaceAndAreFoundInWideObjects) {
  std::string wide = "{";
  // Writes k0 to k499999 with a comma after each, so the text is valid only once the two repeats
  // below close the object. Finding repeats by comparing each key with all others would be far too
  // slow at this width.
  for (int i = 0; i < 500'000; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // k1 is repeated before k0, the reverse of their places in the object. That tells the first
  // repeat in the text, k1, apart from the first repeated key in the object's order, k0.
  wide += R"("k1":"last","k0":"again"})";
  // An empty `at_root` or `at_inner` means that no key is repeated there. `at_inner` is about the
  // first element of "b", not about the object under "a".
  const struct {
    std::string text, document, at_root, at_inner;
  } cases[] = {
      {R"({"a":1,"b":[{}],"a":3,"a":4})", R"({"a":4,"b":[{}]})", "a", ""},
      {R"({"a":{"x":1},"b":[{"y":1,"z":0,"y":2}],"a":{"x":2,"x":3}})", R"({"a":{"x":3},"b":[{"y":2,"z":0}]})", "a", "y"},
      {R"({"a":1,"b":[{"y":1}]})", R"({"a":1,"b":[{"y":1}]})", "", ""},
  };
  for (const auto& c : cases) {
    const Result<JsonInput> input = parse_json_input(c.text);
    ASSERT_TRUE(input) << c.text;
    EXPECT_EQ(dump_json(input.value().root), c.document);
    // The same text through the library's plain parser, so that tracking repeats cannot change the
    // document itself.
    EXPECT_EQ(json::parse(c.text).dump(), c.document) << "as nlohmann reads it";
    const JsonView root(input.value());
    const std::string* at_root = root.repeated_key();
    EXPECT_EQ(at_root ? *at_root : "", c.at_root) << c.text;
    const std::string* at_inner = root.member("b").element(0).repeated_key();
    EXPECT_EQ(at_inner ? *at_inner : "", c.at_inner) << c.text;
  }
  const Result<JsonInput> input = parse_json_input(wide);
  ASSERT_TRUE(input);
  const json& root = input.value().root;
  // The two repeats replace values and add no entries, so the count stays at 500,000.
  EXPECT_EQ(root.size(), 500'000u);
  EXPECT_EQ(root.begin().key(), "k0");
  EXPECT_EQ(root["k0"], "again");
  EXPECT_EQ(root["k1"], "last");
  EXPECT_EQ(root["k499999"], 499'999);
  ASSERT_NE(JsonView(input.value()).repeated_key(), nullptr);
  EXPECT_EQ(*JsonView(input.value()).repeated_key(), "k1");
  for (const std::string key : {"k0", "k1", "k2", "k499999"}) {
    EXPECT_EQ(JsonView(input.value()).repeats_key(key), key == "k0" || key == "k1") << key;
  }
}

// NaN and infinity have no JSON form, so both are written as null. Reading that back gives the
// default 1.5, so such a ratio does not survive a round trip.
TEST(RecordWriter, WritesKeysInDeclarationOrderWithNullsAndUtf8) {
  Sample s;
  s.name = "Återställ → klar";
  s.ratio = std::nan("");
  EXPECT_EQ(dump_json(write_value(s)),
            R"({"name":"Återställ → klar","note":null,"quality":95,"ratio":null,"tags":[],"inner":{"crf":20,"flag":false}})");
  s.ratio = INFINITY;
  // Looks at the value before it is dumped: the null is already in the tree. The library's own
  // dump prints a non-finite number as null too, so the text alone could not show this.
  EXPECT_EQ(write_value(s)["ratio"], nullptr);
}

// Each member except `ratio` is moved off its default, so a key lost on the way would read back as
// the default and show up as a difference. The dumps are compared because `Sample` defines no
// equality.
TEST(RecordWriter, WhatItWritesReadsBackTheSame) {
  Sample s;
  s.name = "x";
  s.note = "y";
  s.quality = 7;
  s.tags = {"t"};
  s.inner = {33, true};
  // The written value is a temporary that lives until the end of this full expression, long enough
  // for the view to be read. The view must not be kept in a variable of its own.
  Result<Sample> back = read_value<Sample>(JsonView(write_value(s)));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(dump_json(write_value(back.value())), dump_json(write_value(s)));
}

// In turn: empty text, an unclosed object, a missing value, a cut-off literal, something after the
// document, and a byte that is never valid in UTF-8.
TEST(JsonInput, RejectsTextThatIsNotJson) {
  for (const char* text : {"", "{", "{\"a\":}", "nul", "{\"a\":1} x", "{\"p\":\"\xff\"}"}) {
    EXPECT_FALSE(parse_json_input(text).ok()) << text;
  }
}

}  // namespace
}  // namespace klarvo
