// The image probe's checks on the file's own bytes, and how it reads the image tool's answer.
#include "runner/colour_walk.h"

#include <gtest/gtest.h>

#include "runner/image_probe.h"
#include "support/image_bytes.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

struct WalkCase {
  const char* name;
  std::string file;
  ColourInfo expected;
};
// Cases are shown by name in test listings.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }


class PngColourWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PngColourWalk, FindsColourChunksBeforeIend) { EXPECT_EQ(png_colour_info(GetParam().file), GetParam().expected); }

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

const std::string kApp0 = jpeg_segment(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));
const std::string kMpf = jpeg_segment(0xE2, std::string("MPF\0II*\0", 8));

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

// ---- reading the image tool's answer ----

TEST(ImageProperties, KeysAndValues) {
  const ImageInfo info = parse_image_properties(
      "/photos/a.png\r\n"
      "  pixelWidth: 4096\r\n"
      "  pixelHeight : +12 \n"
      "  format: jpeg\n"
      "  format: png\n"
      "  bitsPerSample: 16\n"
      "  PixelWidth: 7\n"
      "  profile: Camera: RGB \xff\n"
      "no colon here\n"
      "  hasAlpha: YES");
  EXPECT_EQ(info.width, 4096u);
  EXPECT_EQ(info.height, 12u);
  EXPECT_EQ(info.format, "png");
  EXPECT_EQ(info.bit_depth, "16");
  EXPECT_EQ(info.profile, "Camera: RGB \xEF\xBF\xBD");
  EXPECT_TRUE(info.has_alpha);
}

TEST(ImageProperties, NumbersThatDoNotParseAreAbsent) {
  for (const char* value : {"-1", "4294967296", "", "12px", "1.5", " + 3"}) {
    EXPECT_FALSE(parse_image_properties(std::string("pixelWidth: ") + value).width.has_value()) << value;
  }
  EXPECT_EQ(parse_image_properties("pixelWidth: 4294967295").width, 4294967295u);
}

TEST(ImageProperties, AlphaIsOnlyYes) {
  for (const char* value : {"y", "yes!", "no", "true", ""}) {
    EXPECT_FALSE(parse_image_properties(std::string("hasAlpha: ") + value).has_alpha) << value;
  }
  EXPECT_TRUE(parse_image_properties("hasAlpha: yEs").has_alpha);
}

TEST(ImageProperties, LaterLineReplacesEarlierEvenWhenAbsent) {
  EXPECT_FALSE(parse_image_properties("pixelWidth: 10\npixelWidth: x").width.has_value());
}

// ---- the probe, with a stand-in tool that prints a prepared answer ----

class ImageProbe : public ::testing::Test {
 protected:
  // A tool that prints `answer` whatever it is asked, then exits with `status`.
  Platform tool_answering(const std::string& answer, int status = 0) {
    write_file(dir_ / "answer.txt", answer);
    make_executable_script(dir_ / "sips", "cat '" + (dir_ / "answer.txt").string() + "'\nexit " + std::to_string(status) + "\n");
    Platform platform = default_platform();
    platform.sips_program = (dir_ / "sips").string();
    return platform;
  }
  std::string image(const std::string& name, const std::string& bytes) {
    write_file(dir_ / name, bytes);
    return (dir_ / name).string();
  }

  TempDir dir_;
  const std::string answer_ = "x\n  format: png\n  pixelWidth: 3\n  profile: Camera RGB\n  hasAlpha: yes\n";
};

TEST_F(ImageProbe, ProfileIsKeptOnlyWhenTheFileCarriesColourInformation) {
  const Platform tool = tool_answering(answer_);
  const std::string gama = png({ihdr(), png_chunk("gAMA", be32(1)), png_chunk("IEND")});
  const std::string bare = png({ihdr(), png_chunk("IDAT", "x"), png_chunk("IEND")});
  EXPECT_EQ(probe_image_info(image("gama.png", gama), tool).profile, "Camera RGB");
  EXPECT_EQ(probe_image_info(image("bare.png", bare), tool).profile, std::nullopt);
  EXPECT_EQ(probe_image_info(image("BARE.PNG", bare), tool).profile, std::nullopt);
  EXPECT_EQ(probe_image_info(image("bare.tif", bare), tool).profile, "Camera RGB");
  EXPECT_EQ(probe_image_info(image("fake.png", "GIF89a-not-a-png"), tool).profile, "Camera RGB");
  EXPECT_EQ(probe_image_info(image("before.jpg", jpeg({icc_app2(1, 1), kScan})), tool).profile, "Camera RGB");
  EXPECT_EQ(probe_image_info(image("after.JPEG", jpeg({kScan, icc_app2(1, 1)})), tool).profile, std::nullopt);
}

TEST_F(ImageProbe, PngTransparencyComesFromTheFile) {
  const Platform says_yes = tool_answering(answer_);
  EXPECT_FALSE(probe_image_info(image("rgb.png", png({ihdr(2), png_chunk("IEND")})), says_yes).has_alpha);
  EXPECT_TRUE(probe_image_info(image("rgb.jpg", png({ihdr(2), png_chunk("IEND")})), says_yes).has_alpha);
  const Platform says_no = tool_answering("hasAlpha: no\n");
  EXPECT_TRUE(probe_image_info(image("trns.png", png({ihdr(2), png_chunk("tRNS", "ab"), png_chunk("IEND")})), says_no).has_alpha);
  EXPECT_TRUE(probe_image_info(image("rgba.png", png({ihdr(6)})), says_no).has_alpha);
}

TEST_F(ImageProbe, UnreadableFileKeepsTheProfileButNotPngAlpha) {
  const Platform tool = tool_answering(answer_);
  const ImageInfo info = probe_image_info((dir_ / "missing.png").string(), tool);
  EXPECT_EQ(info.profile, "Camera RGB");
  EXPECT_EQ(info.width, 3u);
  EXPECT_FALSE(info.has_alpha);
}

TEST_F(ImageProbe, ExitStatusIsNotConsulted) {
  const Platform tool = tool_answering("pixelHeight: 9\n", 1);
  EXPECT_EQ(probe_image_info(image("a.heic", "data"), tool).height, 9u);
}

TEST_F(ImageProbe, ToolThatCannotStartGivesAnEmptyRecord) {
  Platform platform = default_platform();
  platform.sips_program = (dir_ / "no-such-tool").string();
  const std::string path = image("rgba.png", png({ihdr(6), png_chunk("gAMA", be32(1)), png_chunk("IEND")}));
  const json written = write_value(probe_image_info(path, platform));
  EXPECT_EQ(written.dump(), R"({"format":null,"width":null,"height":null,"profile":null,"bit_depth":null,"has_alpha":false})");
}

TEST(ImageProbeWithTool, RealImages) {
  const ImageInfo rgba = probe_image_info(fixture("image/androidx_media3test.png").string());
  EXPECT_EQ(write_value(rgba).dump(),
            R"({"format":"png","width":304,"height":84,"profile":"Lenovo Group Limited 31\"","bit_depth":"8","has_alpha":true})");
  const ImageInfo jpeg16 = probe_image_info(fixture("image/libjpeg-turbo_monkey16.png").string());
  EXPECT_EQ(jpeg16.bit_depth, "16");
  EXPECT_EQ(jpeg16.profile, "sRGB2014");
  const ImageInfo heic = probe_image_info(fixture("image/androidx_sample_still_photo.heic").string());
  EXPECT_EQ(heic.format, "heic");
  EXPECT_EQ(heic.width, 1080u);
  EXPECT_EQ(heic.profile, std::nullopt);
  const ImageInfo broken = probe_image_info(fixture("image/libjpeg-turbo_monkey12.jpg").string());
  EXPECT_EQ(broken.width, std::nullopt);
}

TEST(ImageInfoCommand, AnswersThroughTheBridge) {
  const json path = fixture("image/pillow_flower2.jpg").string();
  const std::vector<json> lines = run_bridge({R"({"id":1,"cmd":"get_image_info","args":{"path":)" + path.dump() + "}}",
                                              R"({"id":2,"cmd":"get_image_info","args":{"path":"/no/such.png"}})",
                                              R"({"id":3,"cmd":"get_image_info","args":{"path":7}})"});
  EXPECT_EQ(answer_for(lines, 1).dump(),
            R"({"id":1,"ok":{"format":"jpeg","width":300,"height":225,"profile":"sRGB IEC61966-2.1","bit_depth":"8","has_alpha":false}})");
  EXPECT_EQ(answer_for(lines, 2).dump(),
            R"({"id":2,"ok":{"format":null,"width":null,"height":null,"profile":null,"bit_depth":null,"has_alpha":false}})");
  EXPECT_EQ(answer_for(lines, 3)["err"],
            "invalid args `path` for command `get_image_info`: invalid type: integer `7`, expected a string");
}

}  // namespace
}  // namespace klarvo
