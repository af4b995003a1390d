// The walks over a PNG's chunks and a JPEG's segments that find colour information and transparency.
#include "formats/colour_walk.h"

#include <gtest/gtest.h>

#include "support/image_bytes.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// Both walks use this type. `expected` tells apart a file without the signature (kNotApplicable)
// and one that has it but gives the walk nothing to find (kAbsent).
struct WalkCase {
  // Ends up in the test's name through the lambda that closes each instantiation, so it must be
  // unique within its suite and hold just letters, digits and underscores.
  const char* name;
  std::string file;
  ColourInfo expected;
};
// Cases are shown by name in test listings.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }


class PngColourWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PngColourWalk, FindsColourChunksBeforeIend) { EXPECT_EQ(png_colour_info(GetParam().file), GetParam().expected); }

// A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so signature and IHDR fill
// 8 + 25 = 33 bytes. Cutting at 35 leaves two bytes of the gAMA length, cutting at 60 leaves 19 of
// the 100 IDAT bytes; both give kAbsent. In `huge_length` the step 12 + 0xFFFFFFFF would wrap to
// 11 in 32 bits. An sRGB chunk after IDAT still counts, an iCCP chunk after IEND does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngColourWalk,
    ::testing::Values(
        WalkCase{"gama_only", png({ihdr(), png_chunk("gAMA", be32(45455)), png_chunk("IDAT", "x"), png_chunk("IEND")}),
                 ColourInfo::kPresent},
        WalkCase{"iccp_before_idat", png({ihdr(), png_chunk("iCCP", "p"), png_chunk("IDAT", "x"), png_chunk("IEND")}),
                 ColourInfo::kPresent},
        WalkCase{"srgb_after_idat", png({ihdr(), png_chunk("IDAT", "x"), png_chunk("sRGB", "\x01"), png_chunk("IEND")}),
                 ColourInfo::kPresent},
        WalkCase{"chrm", png({ihdr(), png_chunk("cHRM", std::string(32, '\0')), png_chunk("IEND")}), ColourInfo::kPresent},
        WalkCase{"none_before_iend", png({ihdr(), png_chunk("tEXt", "a"), png_chunk("IDAT", "x"), png_chunk("IEND")}),
                 ColourInfo::kAbsent},
        WalkCase{"colour_after_iend", png({ihdr(), png_chunk("IEND"), png_chunk("iCCP", "p")}), ColourInfo::kAbsent},
        WalkCase{"cicp_is_not_counted", png({ihdr(), png_chunk("cICP", "\x0c\x0d\x00\x01"), png_chunk("IEND")}),
                 ColourInfo::kAbsent},
        WalkCase{"truncated_before_colour", png({ihdr(), png_chunk("IDAT", std::string(100, 'x'))}).substr(0, 60),
                 ColourInfo::kAbsent},
        WalkCase{"cut_inside_colour_header", png({ihdr(), png_chunk("gAMA", be32(1))}).substr(0, 35), ColourInfo::kAbsent},
        WalkCase{"huge_length", png({be32(0xFFFFFFFF) + "IDAT", png_chunk("gAMA", be32(1))}), ColourInfo::kAbsent},
        WalkCase{"signature_only", kPngSignature + "1234567", ColourInfo::kAbsent},
        WalkCase{"no_signature", "GIF89a" + ihdr() + png_chunk("gAMA", be32(1)), ColourInfo::kNotApplicable},
        WalkCase{"empty", "", ColourInfo::kNotApplicable}),
    [](const auto& test) { return std::string(test.param.name); });

class JpegColourWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(JpegColourWalk, FindsIccApp2BeforeStartOfScan) {
  EXPECT_EQ(jpeg_colour_info(GetParam().file), GetParam().expected);
}

// The length 14 is spelled out because the payload holds zero bytes; the bare literal would end
// after JFIF.
const std::string kApp0 = jpeg_segment(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));
// An APP2 segment with another identifier: the marker 0xE2 alone must not count as a profile.
const std::string kMpf = jpeg_segment(0xE2, std::string("MPF\0II*\0", 8));

// A segment's length counts its own two bytes, so 0 and 1 are impossible and end the walk before
// the good ICC segment behind them. The cuts add up SOI (2), the APP0 segment, marker and length
// (4) and part of the 12-byte identifier: with all 12 bytes the profile counts although its
// segment is cut off, with 7 it does not. Start of scan ends the walk as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegColourWalk,
    ::testing::Values(
        WalkCase{"icc_before_scan", jpeg({kApp0, icc_app2(1, 1), kScan}), ColourInfo::kPresent},
        WalkCase{"icc_after_scan", jpeg({kApp0, kScan, icc_app2(1, 1)}), ColourInfo::kAbsent},
        WalkCase{"split_profile", jpeg({kApp0, icc_app2(1, 2, "first"), icc_app2(2, 2, "second"), kScan}),
                 ColourInfo::kPresent},
        WalkCase{"other_app2_only", jpeg({kApp0, kMpf, kScan}), ColourInfo::kAbsent},
        WalkCase{"marker_without_data", jpeg({jpeg_segment(0xE2, std::string("ICC_PROFILE\0", 12)), kScan}),
                 ColourInfo::kPresent},
        WalkCase{"marker_cut_by_end_of_file", jpeg({kApp0, icc_app2(1, 1)}).substr(0, 2 + kApp0.size() + 4 + 12),
                 ColourInfo::kPresent},
        WalkCase{"marker_itself_cut", jpeg({kApp0, icc_app2(1, 1)}).substr(0, 2 + kApp0.size() + 4 + 7),
                 ColourInfo::kAbsent},
        WalkCase{"app2_length_zero", jpeg({std::string("\xFF\xE2\x00\x00", 4), icc_app2(1, 1), kScan}),
                 ColourInfo::kAbsent},
        WalkCase{"app2_length_one", jpeg({std::string("\xFF\xE2\x00\x01", 4), icc_app2(1, 1), kScan}),
                 ColourInfo::kAbsent},
        WalkCase{"not_a_marker", jpeg({std::string("\x00\x00\x00\x00", 4), icc_app2(1, 1)}), ColourInfo::kAbsent},
        WalkCase{"length_past_end", jpeg({std::string("\xFF\xE1\xFF\xFF", 4) + "exif", icc_app2(1, 1)}),
                 ColourInfo::kAbsent},
        WalkCase{"five_bytes", std::string("\xFF\xD8\xFF\xE2\x00", 5), ColourInfo::kAbsent},
        WalkCase{"no_signature", std::string("\xFF\xD9", 2) + icc_app2(1, 1), ColourInfo::kNotApplicable}),
    [](const auto& test) { return std::string(test.param.name); });

struct AlphaCase {
  const char* name;
  std::string file;
  bool expected;
};
// Cases are shown by name in test listings.
void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }


class PngTransparency : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(PngTransparency, ComesFromHeaderOrTrnsChunk) {
  EXPECT_EQ(png_declares_transparency(GetParam().file), GetParam().expected);
}

// Colour types 4 and 6 carry alpha, so the header settles them even behind a wrong signature.
// Types 2 and 3 need a tRNS chunk before IEND, and without the signature that chunk is not
// counted. The colour type is the byte at offset 25 (8 signature, 8 chunk header, 4 width, 4
// height, 1 depth), so a file cut to 25 bytes lacks it and gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngTransparency,
    ::testing::Values(
        AlphaCase{"rgba", png({ihdr(6), png_chunk("IDAT", "x"), png_chunk("IEND")}), true},
        AlphaCase{"grey_alpha", png({ihdr(4), png_chunk("IEND")}), true},
        AlphaCase{"rgba_without_signature", "XXXXXXXX" + ihdr(6), true},
        AlphaCase{"rgb_with_trns", png({ihdr(2), png_chunk("tRNS", "\0\0\0\0\0\0"), png_chunk("IDAT", "x"), png_chunk("IEND")}),
                  true},
        AlphaCase{"palette_with_trns", png({ihdr(3), png_chunk("PLTE", "abc"), png_chunk("tRNS", "\x80"), png_chunk("IEND")}),
                  true},
        AlphaCase{"rgb_plain", png({ihdr(2), png_chunk("IDAT", "x"), png_chunk("IEND")}), false},
        AlphaCase{"trns_after_iend", png({ihdr(2), png_chunk("IEND"), png_chunk("tRNS", "x")}), false},
        AlphaCase{"trns_beyond_truncation", png({ihdr(2), png_chunk("IDAT", std::string(50, 'x'))}).substr(0, 50), false},
        AlphaCase{"rgb_without_signature", "XXXXXXXX" + ihdr(2) + png_chunk("tRNS", "x"), false},
        AlphaCase{"shorter_than_header", png({ihdr(6)}).substr(0, 25), false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace klarvo
