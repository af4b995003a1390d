#include <gtest/gtest.h>

#include "base/numbers.h"
#include "base/utf8.h"

namespace klarvo {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

TEST(DecodeUtf8Lossy, ReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain → ä", "plain → ä"},
      {"\x80", kR},
      {"a\xFF" "b", "a" + kR + "b"},
      {"\xC3", kR},                            // truncated two-byte sequence at the end
      {"\xE2\x86", kR},                        // truncated three-byte sequence: one subpart
      {"\xE2\x86" "x", kR + "x"},
      {"\xF0\x9F\x98", kR},                    // truncated four-byte sequence
      {"\xC0\xAF", kR + kR},                   // overlong: lead byte never valid
      {"\xE0\x80\xAF", kR + kR + kR},          // second byte out of range for E0
      {"\xED\xA0\x80", kR + kR + kR},          // surrogate
      {"\xF4\x90\x80\x80", kR + kR + kR + kR},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE2\x86\x92\x80", "→" + kR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(ParseNumbers, AcceptOnlyStrictForms) {
  EXPECT_EQ(parse_unsigned("42"), 42u);
  EXPECT_EQ(parse_unsigned("+7"), 7u);
  EXPECT_EQ(parse_unsigned("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "+", "-1", " 1", "1 ", "N/A", "1.0", "18446744073709551616", "++1", "0x10"}) {
    EXPECT_FALSE(parse_unsigned(bad).has_value()) << bad;
  }
  EXPECT_EQ(parse_float("29.97"), 29.97);
  EXPECT_EQ(parse_float("+1e3"), 1000.0);
  EXPECT_EQ(parse_float("-0.5"), -0.5);
  for (const char* bad : {"", "+", "+-1", "1,5", " 1", "abc"}) {
    EXPECT_FALSE(parse_float(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace klarvo
