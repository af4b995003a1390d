// Case rules for ASCII letters only: bytes beyond ASCII are never folded.
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace klarvo {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("MOV.Png-09_Z"), "mov.png-09_z");
  EXPECT_EQ(ascii_lower("\xC3\x84\xC3\x96"), "\xC3\x84\xC3\x96");  // "ÄÖ" stays as it is
  EXPECT_TRUE(equals_ignoring_ascii_case("YeS", "yes"));
  EXPECT_FALSE(equals_ignoring_ascii_case("yes", "yes!"));
  EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // 0x5B and 0x7B differ by the case bit alone
  EXPECT_TRUE(ends_with_ignoring_ascii_case("FRAME_001.PNG", ".png"));
  EXPECT_FALSE(ends_with_ignoring_ascii_case("png", ".png"));
  EXPECT_TRUE(ends_with_ignoring_ascii_case("anything", ""));
}

}  // namespace
}  // namespace klarvo
