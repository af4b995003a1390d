// The image probe: how it reads the image tool's answer, and where the file's own bytes overrule it.
#include "media/image_probe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "process/process.h"
#include "support/image_bytes.h"
#include "support/png_bomb.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// ---- reading the image tool's answer ----

TEST(ImageProperties, KeysAndValues) {
  // Each line is split at its first colon and both halves are trimmed, so "pixelHeight : +12 "
  // gives 12 and the profile keeps its own colon. Keys are matched with their case: "PixelWidth:
  // 7" leaves the width at 4096. Of the two format lines the later one counts. The path line and
  // "no colon here" give nothing, and the last line needs no line break to be read.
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
  // The byte 0xFF can't occur in UTF-8, so it is replaced by U+FFFD (EF BF BD); the record can
  // then be written as JSON.
  EXPECT_EQ(info.profile, "Camera: RGB \xEF\xBF\xBD");
  EXPECT_TRUE(info.has_alpha);
}

TEST(ImageProperties, NumbersThatDoNotParseAreAbsent) {
  // The whole value has to be a number that fits 32 bits. 4294967296 is 2^32, one too many, and
  // "12px" is not cut down to 12. A plus sign counts only right before the digits: "+12" is read
  // above, " + 3" is not.
  for (const char* value : {"-1", "4294967296", "", "12px", "1.5", " + 3"}) {
    EXPECT_FALSE(parse_image_properties(std::string("pixelWidth: ") + value).width.has_value()) << value;
  }
  // The upper end of the range, 2^32 - 1, is still a width.
  EXPECT_EQ(parse_image_properties("pixelWidth: 4294967295").width, 4294967295u);
}

TEST(ImageProperties, AlphaIsOnlyYes) {
  // The value is compared as a whole word, so neither the prefix "y" nor "yes!" will do, but
  // letter case is ignored, as "yEs" shows.
  for (const char* value : {"y", "yes!", "no", "true", ""}) {
    EXPECT_FALSE(parse_image_properties(std::string("hasAlpha: ") + value).has_alpha) << value;
  }
  EXPECT_TRUE(parse_image_properties("hasAlpha: yEs").has_alpha);
}

TEST(ImageProperties, LaterLineReplacesEarlierEvenWhenAbsent) {
  // The second line doesn't parse, and it clears the 10 instead of leaving it: the last line for a
  // key decides, even when its value is unusable.
  EXPECT_FALSE(parse_image_properties("pixelWidth: 10\npixelWidth: x").width.has_value());
}

TEST(ImageProperties, SizeIsAsShownWhenTheOrientationTurnsAQuarter) {
  struct Case {
    const char* orientation_line;
    std::uint32_t width;
    std::uint32_t height;
  };
  // Orientations 5 to 8 include a quarter turn, so 1200x1800 is reported as 1800x1200. Values 1 to
  // 4 only mirror the picture or turn it half way round, which keeps the sides. A number outside
  // the range (9) or a word ("six") counts as no orientation.
  for (const Case& c : {Case{"", 1200, 1800}, Case{"orientation: 1", 1200, 1800}, Case{"orientation: 2", 1200, 1800},
                        Case{"orientation: 3", 1200, 1800}, Case{"orientation: 4", 1200, 1800},
                        Case{"orientation: 5", 1800, 1200}, Case{"orientation: 6", 1800, 1200},
                        Case{"orientation: 7", 1800, 1200}, Case{"orientation: 8", 1800, 1200},
                        Case{"orientation: 9", 1200, 1800}, Case{"orientation: six", 1200, 1800}}) {
    SCOPED_TRACE(c.orientation_line);
    // The tool prints the orientation after the size; the order must not matter.
    for (const std::string& answer : {std::string("pixelWidth: 1200\npixelHeight: 1800\n") + c.orientation_line,
                                      std::string(c.orientation_line) + "\npixelWidth: 1200\npixelHeight: 1800"}) {
      const ImageInfo info = parse_image_properties(answer);
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
    }
  }
  // The bytes the picture decodes to do not depend on how it is shown.
  EXPECT_EQ(decoded_size("pixelWidth: 3\npixelHeight: 2\nsamplesPerPixel: 3\nbitsPerSample: 8\norientation: 6"), 18u);
}

TEST(ImageProperties, DecodedSizeNeedsAllFourNumbers) {
  // 300 x 200 pixels x 4 samples x 2 bytes (16 bits) = 480000.
  EXPECT_EQ(decoded_size("x\n  pixelWidth: 300\n  pixelHeight: 200\n  samplesPerPixel: 4\n  bitsPerSample: 16\n"), 480000u);
  // Samples narrower than a byte are counted as bytes, as decoders hand them out.
  EXPECT_EQ(decoded_size("pixelWidth: 3\npixelHeight: 2\nsamplesPerPixel: 1\nbitsPerSample: 1"), 6u);
  // With one of the numbers missing there is no size at all, not one worked out from an assumed
  // depth.
  EXPECT_EQ(decoded_size("pixelWidth: 3\npixelHeight: 2\nsamplesPerPixel: 3"), std::nullopt);
  // A number that can't be read counts as missing.
  EXPECT_EQ(decoded_size("pixelWidth: 3\npixelHeight: 2\nsamplesPerPixel: 3\nbitsPerSample: eight"), std::nullopt);
  // The product is far beyond 64 bits. It stops at UINT64_MAX; if it wrapped round, a huge picture
  // could come out as a small size.
  EXPECT_EQ(decoded_size("pixelWidth: 4294967295\npixelHeight: 4294967295\nsamplesPerPixel: 65535\nbitsPerSample: 64"),
            UINT64_MAX);
}

TEST(ImageProperties, ThePathAskedAboutIsPassedOverWhole) {
  // A file name may hold line breaks, and this one has a middle line that looks just like a
  // property. Reading the answer line by line would take "Fake P3" for the profile.
  const std::string named = "/d/x\n  profile: Fake P3\n.tiff";
  // Each case holds the tool's answer, the path asked about and what must be left. The path may be
  // printed with something in front of it ("/private") and is still recognised by its end. In the
  // fourth case the answer stops inside the path, so nothing is left, not even the line that looks
  // like a profile. An answer that doesn't begin with a path is kept untouched.
  const struct {
    std::string output;
    std::string path;
    std::string properties;
  } cases[] = {
      {"/d/a.png\n  pixelWidth: 8\n", "/d/a.png", "  pixelWidth: 8\n"},
      {named + "\n  pixelWidth: 8\n", named, "  pixelWidth: 8\n"},
      {"/private" + named + "\n  pixelWidth: 8\n", named, "  pixelWidth: 8\n"},  // spelt otherwise
      {"/d/x\n  profile: Fake P3\n", named, ""},
      {"pixelHeight: 9\n", "/d/a.heic", "pixelHeight: 9\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_path_lines(c.output, c.path), c.properties) << c.output;
}

// ---- the probe, with a stand-in tool that prints a prepared answer ----

class ImageProbe : public ::testing::Test {
 protected:
  // A tool that prints `answer` whatever it is asked, then exits with `status`.
  Platform tool_answering(const std::string& answer, int status = 0) {
    // The answer goes through a file and cat, so quotes and line breaks in it need no shell
    // escaping. A second call in the same test overwrites both the answer and the script, and the
    // Platform returned earlier then gives the new answer too.
    write_file(dir_ / "answer.txt", answer);
    make_executable_script(dir_ / "sips", "cat '" + (dir_ / "answer.txt").string() + "'\nexit " + std::to_string(status) + "\n");
    Platform platform = default_platform();
    // Only the image tool is replaced; the rest of the platform stays at its defaults.
    platform.sips_program = (dir_ / "sips").string();
    return platform;
  }
  // The extension in `name` matters as much as the bytes: it decides which of the probe's own
  // checks are made.
  std::string image(const std::string& name, const std::string& bytes) {
    write_file(dir_ / name, bytes);
    return (dir_ / name).string();
  }

  TempDir dir_;
  // Claims both a profile and alpha, so a test can tell when the file's own bytes have overruled
  // the tool.
  const std::string answer_ = "x\n  format: png\n  pixelWidth: 3\n  profile: Camera RGB\n  hasAlpha: yes\n";
};

TEST_F(ImageProbe, ProfileIsKeptOnlyWhenTheFileCarriesColourInformation) {
  const Platform tool = tool_answering(answer_);
  // A gAMA chunk alone is enough colour information to keep the profile the tool names.
  const std::string gama = png({ihdr(), png_chunk("gAMA", be32(1)), png_chunk("IEND")});
  const std::string bare = png({ihdr(), png_chunk("IDAT", "x"), png_chunk("IEND")});
  EXPECT_EQ(probe_image_info(image("gama.png", gama), tool).profile, "Camera RGB");
  EXPECT_EQ(probe_image_info(image("bare.png", bare), tool).profile, std::nullopt);
  // The extension is matched without regard to case.
  EXPECT_EQ(probe_image_info(image("BARE.PNG", bare), tool).profile, std::nullopt);
  // The same bytes under a name that is neither PNG nor JPEG are not checked, so the tool's
  // profile stands.
  EXPECT_EQ(probe_image_info(image("bare.tif", bare), tool).profile, "Camera RGB");
  // Without a PNG signature the walk has no finding, and only a finding of "no colour information"
  // drops the profile.
  EXPECT_EQ(probe_image_info(image("fake.png", "GIF89a-not-a-png"), tool).profile, "Camera RGB");
  EXPECT_EQ(probe_image_info(image("before.jpg", jpeg({icc_app2(1, 1), kScan})), tool).profile, "Camera RGB");
  // The JPEG walk ends where the scan begins, so an ICC segment after it doesn't count.
  EXPECT_EQ(probe_image_info(image("after.JPEG", jpeg({kScan, icc_app2(1, 1)})), tool).profile, std::nullopt);
}

TEST_F(ImageProbe, PngTransparencyComesFromTheFile) {
  const Platform says_yes = tool_answering(answer_);
  // Colour type 2 is plain RGB. With no tRNS chunk the file has no transparency, whatever the tool
  // says.
  EXPECT_FALSE(probe_image_info(image("rgb.png", png({ihdr(2), png_chunk("IEND")})), says_yes).has_alpha);
  // The same bytes named .jpg: the PNG check is not made and the tool's yes is kept.
  EXPECT_TRUE(probe_image_info(image("rgb.jpg", png({ihdr(2), png_chunk("IEND")})), says_yes).has_alpha);
  // Made only after the last use of `says_yes`, since both run the same script in `dir_`.
  const Platform says_no = tool_answering("hasAlpha: no\n");
  // A tRNS chunk makes an RGB picture transparent although its colour type has no alpha channel.
  EXPECT_TRUE(probe_image_info(image("trns.png", png({ihdr(2), png_chunk("tRNS", "ab"), png_chunk("IEND")})), says_no).has_alpha);
  // Colour type 6 carries alpha, and the header alone settles it: this file ends right after IHDR.
  EXPECT_TRUE(probe_image_info(image("rgba.png", png({ihdr(6)})), says_no).has_alpha);
}

TEST_F(ImageProbe, UnreadableFileKeepsTheProfileButNotPngAlpha) {
  const Platform tool = tool_answering(answer_);
  // The scripted tool answers even for a file that isn't there. The two checks then fall to
  // different sides: a profile is dropped only on evidence that the file lacks colour information,
  // while PNG alpha is granted only on evidence in the file.
  const ImageInfo info = probe_image_info((dir_ / "missing.png").string(), tool);
  EXPECT_EQ(info.profile, "Camera RGB");
  EXPECT_EQ(info.width, 3u);
  EXPECT_FALSE(info.has_alpha);
}

TEST_F(ImageProbe, ExitStatusIsNotConsulted) {
  // The tool prints its answer and then exits with 1; what it printed is used all the same.
  const Platform tool = tool_answering("pixelHeight: 9\n", 1);
  EXPECT_EQ(probe_image_info(image("a.heic", "data"), tool).height, 9u);
}

TEST_F(ImageProbe, ToolThatCannotStartGivesAnEmptyRecord) {
  Platform platform = default_platform();
  platform.sips_program = (dir_ / "no-such-tool").string();
  // The file itself declares alpha and a gamma, yet the record stays empty: its bytes correct an
  // answer from the tool, they don't replace a missing one.
  const std::string path = image("rgba.png", png({ihdr(6), png_chunk("gAMA", be32(1)), png_chunk("IEND")}));
  const json written = write_value(probe_image_info(path, platform));
  EXPECT_EQ(written.dump(), R"({"format":null,"width":null,"height":null,"profile":null,"bit_depth":null,"has_alpha":false})");
}

TEST(ImageProbeWithTool, RealImages) {
  // From here on the platform's real image tool is asked. This profile name ends in a double
  // quote, which the JSON has to escape.
  const ImageInfo rgba = probe_image_info(fixture("image/androidx_media3test.png").string());
  EXPECT_EQ(write_value(rgba).dump(),
            R"({"format":"png","width":304,"height":84,"profile":"Lenovo Group Limited 31\"","bit_depth":"8","has_alpha":true})");
  const ImageInfo jpeg16 = probe_image_info(fixture("image/libjpeg-turbo_monkey16.png").string());
  // The bit depth is kept as text, unlike the width and height.
  EXPECT_EQ(jpeg16.bit_depth, "16");
  EXPECT_EQ(jpeg16.profile, "sRGB2014");
  const ImageInfo heic = probe_image_info(fixture("image/androidx_sample_still_photo.heic").string());
  EXPECT_EQ(heic.format, "heic");
  EXPECT_EQ(heic.width, 1080u);
  EXPECT_EQ(heic.profile, std::nullopt);
  const ImageInfo broken = probe_image_info(fixture("image/libjpeg-turbo_monkey12.jpg").string());
  // A picture the tool can't give a size for has no width, as opposed to a width of 0.
  EXPECT_EQ(broken.width, std::nullopt);
}

TEST(ImageProbeWithTool, SizeOfATurnedPhotoIsAsShown) {
  // Both stored 1200x1800 and shown 1800x1200.
  for (const char* name : {"recurser_Landscape_5.jpg", "recurser_Landscape_6.jpg"}) {
    SCOPED_TRACE(name);
    const ImageInfo info = probe_image_info(fixture(std::string("image/") + name).string());
    EXPECT_EQ(info.width, 1800u);
    EXPECT_EQ(info.height, 1200u);
  }
  const TempDir dir;
  ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=8x6", "-frames:v", "1", "-update", "1", (dir / "plain.png").string()});
  // -orient only writes the tag and leaves the pixels as they are, so the file is stored 8x6 and
  // marked as turned a quarter. The probe must then say 6x8. If the conversion fails there is
  // nothing to probe, hence the ASSERT.
  ASSERT_EQ(run_capture({"convert", (dir / "plain.png").string(), "-orient", "LeftBottom", (dir / "turned.tif").string()})
                .value().status.code, 0);
  const ImageInfo tiff = probe_image_info((dir / "turned.tif").string());
  EXPECT_EQ(tiff.width, 6u);
  EXPECT_EQ(tiff.height, 8u);
}

TEST(ImageProbeWithTool, AFileNameCannotAddProperties) {
  const TempDir dir;
  ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=8x6", "-frames:v", "1", "-update", "1", (dir / "plain.tiff").string()});
  // Read line by line, this name would give the profile "Fake P3" and the width 9; the picture is
  // 8 wide and has no profile.
  const fs::path named = dir / "x\n  profile: Fake P3\n  pixelWidth: 9\n.tiff";
  fs::rename(dir / "plain.tiff", named);
  const ImageInfo info = probe_image_info(named.string());
  EXPECT_EQ(info.format, "tiff");
  EXPECT_EQ(info.width, 8u);
  EXPECT_EQ(info.profile, std::nullopt);
}

TEST(ImageProbeWithTool, DecodedSizeOfARealImage) {
  // 304 x 84 pixels, four samples of one byte: 102144 bytes.
  EXPECT_EQ(probe_image(fixture("image/androidx_media3test.png").string()).decoded_bytes, 304u * 84 * 4);
  // 149 x 227 pixels, three samples of two bytes: 202938 bytes.
  EXPECT_EQ(probe_image(fixture("image/libjpeg-turbo_monkey16.png").string()).decoded_bytes, 149u * 227 * 3 * 2);
}

TEST(ImageProbeWithTool, PictureAboveThePixelLimitGivesAnEmptyRecord) {
  const TempDir dir;
  // 65536 x 65536 is 2^32 pixels, a count that no longer fits 32 bits.
  write_file(dir / "bomb.png", png_bomb(65536, 65536));
  const ProbedImage probe = probe_image((dir / "bomb.png").string());
  EXPECT_EQ(write_value(probe.info).dump(),
            R"({"format":null,"width":null,"height":null,"profile":null,"bit_depth":null,"has_alpha":false})");
  // No size is given either, so a caller can't mistake the refused picture for one of 0 bytes.
  EXPECT_EQ(probe.decoded_bytes, std::nullopt);
}

TEST(ImageInfoCommand, AnswersThroughTheBridge) {
  // Kept as JSON so that dump() below adds the quotes and escapes the path.
  const json path = fixture("image/pillow_flower2.jpg").string();
  const std::vector<json> lines = run_bridge({R"({"id":1,"cmd":"get_image_info","args":{"path":)" + path.dump() + "}}",
                                              R"({"id":2,"cmd":"get_image_info","args":{"path":"/no/such.png"}})",
                                              R"({"id":3,"cmd":"get_image_info","args":{"path":7}})"});
  EXPECT_EQ(answer_for(lines, 1).dump(),
            R"({"id":1,"ok":{"format":"jpeg","width":300,"height":225,"profile":"sRGB IEC61966-2.1","bit_depth":"8","has_alpha":false}})");
  // A file that can't be read is no error of the command: it answers ok with an empty record. Only
  // an argument of the wrong type gives "err".
  EXPECT_EQ(answer_for(lines, 2).dump(),
            R"({"id":2,"ok":{"format":null,"width":null,"height":null,"profile":null,"bit_depth":null,"has_alpha":false}})");
  EXPECT_EQ(answer_for(lines, 3)["err"],
            "invalid args `path` for command `get_image_info`: invalid type: integer `7`, expected a string");
}

// Files of a gibibyte, made sparse so that they cost nothing to make: the probe reads the header and
// chunks it needs of them, and a chunk far beyond any real one is passed over unread.
TEST(ImageInfoCommand, AGibibyteFileIsProbedFromWhatItsHeaderSays) {
  constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;
  TempDir dir;
  write_file(dir / "zeros.png", "");
  // Growing the empty file fills it with zeros, so it has a PNG name but no PNG signature.
  fs::resize_file(dir / "zeros.png", kGibibyte);
  // A real PNG with a private ancillary chunk of a gibibyte of zeros (its CRC is right) after the
  // header, before the iCCP chunk the profile check must still find.
  const fs::path small = fixture("image/pillow_icc_profile.png");
  const std::string bytes = read_file(small);
  // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and CRC 4.
  const std::size_t after_header = 8 + 25;
  write_file(dir / "chunk.png", bytes.substr(0, after_header) + be32(static_cast<std::uint32_t>(kGibibyte)) + "klVr");
  // The 8 bytes are the new chunk's length and type. Growing the file past them supplies its data,
  // 2^30 zeros.
  fs::resize_file(dir / "chunk.png", after_header + 8 + kGibibyte);
  // Appending puts the CRC right behind the zeros, followed by the rest of the small file. The
  // stream is a temporary, so it is flushed and closed before the bridge opens the file.
  std::ofstream(dir / "chunk.png", std::ios::binary | std::ios::app) << be32(0x6cf5df56) << bytes.substr(after_header);

  BridgeSession bridge;
  const auto ask = [&](int id, const fs::path& path) {
    bridge.send(R"({"id":)" + std::to_string(id) + R"(,"cmd":"get_image_info","args":{"path":)" + json(path.string()).dump() +
                "}}");
    // A line without an id gives null here, which equals no id, so events are passed over.
    return bridge.read_until([&](const json& line) { return line.value("id", json()) == id; }, std::chrono::seconds(60));
  };
  const json original = ask(1, small);
  const json zeros = ask(2, dir / "zeros.png");
  const json chunk = ask(3, dir / "chunk.png");
  // If the small file had no profile, equal answers below would not show that the iCCP chunk was
  // found.
  ASSERT_TRUE(original["ok"]["profile"].is_string()) << original;
  EXPECT_EQ(zeros["ok"].dump(), R"({"format":null,"width":null,"height":null,"profile":null,"bit_depth":null,"has_alpha":false})");
  EXPECT_EQ(chunk["ok"], original["ok"]) << chunk;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory alone is larger
  // The limit is 100 MiB. Holding the big chunk in memory would take ten times that, 1048576 KiB.
  EXPECT_LT(peak_resident_kib(bridge.pid()), 100u * 1024) << "KiB at the peak";
#endif
  // The bridge ends when its input does, so the peak has to be read before this.
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace klarvo
