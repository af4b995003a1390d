// The strip rewrite: colour chunks and ICC segments go, everything else stays byte for byte, in order.
#include "formats/strip_colour.h"

#include <gtest/gtest.h>

#include "support/image_bytes.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

struct StripCase {
  const char* name;
  std::string file;
  // An empty optional means the input was refused. That differs from an empty string and from an
  // unchanged copy.
  std::optional<std::string> expected;
};
// Cases are shown by name in test listings.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }


// Gives the suffix of the full test name, as in Cases/StripPng.DropsColourChunksOnly/huge_length.
// Names must therefore be unique within a table and hold only letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<StripCase>& test) { return test.param.name; }

class StripPng : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripPng, DropsColourChunksOnly) { EXPECT_EQ(strip_png_colour(GetParam().file), GetParam().expected); }

const std::string kText = png_chunk("tEXt", "Comment\0hello");
const std::string kIdat = png_chunk("IDAT", "compressed");
const std::string kIend = png_chunk("IEND");

// The damaged inputs pin one rule: copying stops before the first chunk that does not fit. In
// truncated_chunk_is_not_copied, signature, IHDR and IDAT take 8 + 25 + 22 = 55 bytes, so the cut
// at 80 leaves 25 of the last chunk's 52, and exactly 55 come back. In huge_length, a claimed size
// of 4294967280 meets only 8 remaining bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripPng,
    ::testing::Values(
        StripCase{"iccp_before_idat_keeps_the_rest_in_order",
                  png({ihdr(), png_chunk("iCCP", "sRGB\0\0zz"), kText, kIdat, png_chunk("zTXt", "late"), kIend}),
                  png({ihdr(), kText, kIdat, png_chunk("zTXt", "late"), kIend})},
        StripCase{"all_four_colour_chunks",
                  png({ihdr(), png_chunk("gAMA", be32(45455)), png_chunk("cHRM", std::string(32, 'c')),
                       png_chunk("sRGB", "\x00"), kIdat, png_chunk("iCCP", "late"), kIend}),
                  png({ihdr(), kIdat, kIend})},
        StripCase{"cicp_and_trns_stay", png({ihdr(), png_chunk("cICP", "abcd"), png_chunk("tRNS", "t"), kIdat, kIend}),
                  png({ihdr(), png_chunk("cICP", "abcd"), png_chunk("tRNS", "t"), kIdat, kIend})},
        StripCase{"nothing_after_iend", png({ihdr(), kIdat, kIend, kText}) + "trailing garbage", png({ihdr(), kIdat, kIend})},
        StripCase{"truncated_chunk_is_not_copied", png({ihdr(), kIdat, png_chunk("IDAT", std::string(40, 'd'))}).substr(0, 80),
                  png({ihdr(), kIdat})},
        StripCase{"fewer_than_eight_bytes_left", png({ihdr(), kIdat}) + "1234567", png({ihdr(), kIdat})},
        StripCase{"huge_length", png({ihdr(), be32(0xFFFFFFF0) + "IDAT"}), png({ihdr()})},
        StripCase{"shorter_than_sixteen", kPngSignature + "IHDR", kPngSignature},
        StripCase{"not_a_png", "\x89PNX" + ihdr(), std::nullopt}),
    case_name);

class StripJpeg : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripJpeg, DropsIccSegmentsOnly) { EXPECT_EQ(strip_jpeg_colour(GetParam().file), GetParam().expected); }

const std::string kApp0 = jpeg_segment(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));
const std::string kExif = jpeg_segment(0xE1, std::string("Exif\0\0MM", 8));
// Also an APP2 segment, but without the ICC_PROFILE tag, so it shows that the marker alone must
// not decide what is dropped.
const std::string kMpf = jpeg_segment(0xE2, std::string("MPF\0II*\0", 8));
const std::string kQuant = jpeg_segment(0xDB, std::string(65, 'q'));

// Unlike the PNG walk, this one copies the rest unchanged once it meets something it cannot step
// over, even ICC segments that follow. A segment's length counts its own two bytes, so 0 and 1 are
// impossible values. In truncated_segment_copies_the_rest, SOI and the ICC segment take 2 + 31
// bytes, so the cut at 40 leaves 7 bytes of APP0, and the result is SOI plus those 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripJpeg,
    ::testing::Values(
        StripCase{"split_profile_goes_other_app2_stays",
                  jpeg({kApp0, icc_app2(1, 2, "one"), kExif, icc_app2(2, 2, "two"), kMpf, kQuant, kScan}),
                  jpeg({kApp0, kExif, kMpf, kQuant, kScan})},
        StripCase{"everything_from_scan_on_is_copied", jpeg({kApp0, kScan, icc_app2(1, 1)}),
                  jpeg({kApp0, kScan, icc_app2(1, 1)})},
        StripCase{"length_below_two_copies_the_rest",
                  jpeg({icc_app2(1, 1), kApp0, std::string("\xFF\xE2\x00\x01", 4), icc_app2(1, 1), kScan}),
                  jpeg({kApp0, std::string("\xFF\xE2\x00\x01", 4), icc_app2(1, 1), kScan})},
        StripCase{"length_zero_copies_the_rest", jpeg({std::string("\xFF\xE2\x00\x00", 4), icc_app2(1, 1), kScan}),
                  jpeg({std::string("\xFF\xE2\x00\x00", 4), icc_app2(1, 1), kScan})},
        StripCase{"truncated_segment_copies_the_rest", jpeg({icc_app2(1, 1), kApp0}).substr(0, 40),
                  jpeg({kApp0}).substr(0, 40 - icc_app2(1, 1).size())},
        StripCase{"short_icc_payload_stays", jpeg({jpeg_segment(0xE2, "ICC_PROF"), kScan}),
                  jpeg({jpeg_segment(0xE2, "ICC_PROF"), kScan})},
        StripCase{"bytes_that_are_not_a_marker", jpeg({icc_app2(1, 1), std::string("\x00\x01\x02\x03\x04", 5)}),
                  jpeg({std::string("\x00\x01\x02\x03\x04", 5)})},
        StripCase{"fewer_than_four_bytes_left", jpeg({icc_app2(1, 1), std::string("\xFF\xD9\x00", 3)}),
                  jpeg({std::string("\xFF\xD9\x00", 3)})},
        StripCase{"under_six_bytes", std::string("\xFF\xD8\xFF\xE2\x00", 5), std::string("\xFF\xD8\xFF\xE2\x00", 5)},
        StripCase{"not_a_jpeg", std::string("\xFF\xD9", 2) + icc_app2(1, 1), std::nullopt}),
    case_name);

TEST(StripPieces, NeighbouringPiecesAreJoinedAndPointIntoTheOriginal) {
  const std::string file = png({ihdr(), png_chunk("iCCP", "p"), kText, kIdat, kIdat, kIdat, kIend});
  const std::optional<FilePieces> pieces = png_without_colour(file);
  ASSERT_TRUE(pieces);
  // Signature and IHDR form one run, and everything after the dropped iCCP forms the other. A
  // piece per chunk would give more than two.
  ASSERT_EQ(pieces->size(), 2u);
  // Comparing addresses, not contents, proves that the pieces are views of the input. The input
  // string must therefore outlive them.
  EXPECT_EQ(pieces->front().data(), file.data());
  EXPECT_EQ(pieces->back().data() + pieces->back().size(), file.data() + file.size());
  // Dropping the ICC segment again leaves two runs: SOI with APP0, then the quantisation table
  // with the scan.
  const std::string jpeg_file = jpeg({kApp0, icc_app2(1, 1), kQuant, kScan});
  EXPECT_EQ(jpeg_without_colour(jpeg_file)->size(), 2u);
}

}  // namespace
}  // namespace klarvo
