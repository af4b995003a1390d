// klarvo-sips, the stand-in for the macOS image tool, run as klarvo runs it, on real images and
// profiles, checked against the fixtures' measured facts, vipsheader, ImageMagick and lcms2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <thread>

#include "base/utf8.h"
#include "files/pending_output.h"
#include "process/process.h"
#include "support/odd_profiles.h"
#include "support/png_bomb.h"
#include "support/test_support.h"

// POSIX leaves it to the program to declare this variable. It is declared outside the namespace so
// that it names the C library's own; measured_sips passes it to posix_spawn, which gives the tool
// this process's environment.
extern char** environ;

namespace klarvo {
namespace {

using namespace klarvo::testing;

// The defaults describe a command that never ran. A code of -1 also stands for a run that ended
// without an exit code.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

ToolRun run(std::vector<std::string> argv) {
  // A command that could not be run comes back as code -1 with empty streams. It then fails both
  // kinds of check: it is not exit code 0, and one_error_line turns it down for having no "Error:
  // " text.
  const Result<Captured, ProcessError> r = run_capture(argv);
  if (!r) return {};
  return {r.value().status.code.value_or(-1), r.value().out, r.value().err};
}

ToolRun sips(std::vector<std::string> args) {
  args.insert(args.begin(), (bin_dir() / "klarvo-sips").string());
  return run(args);
}

// Reads the report of "-g all" into a map. The first line, the path, has no indent and is skipped.
// In "  pixelWidth: 300" the separator is found at index 12, so the key is the 10 characters from
// index 2 and the value starts at 14. The split is at the first ": ", so a value may hold another.
// Callers use at(), which throws on a missing key and so fails the test.
std::map<std::string, std::string> properties(const std::string& path) {
  const ToolRun r = sips({"-g", "all", path});
  EXPECT_EQ(r.code, 0) << path << ": " << r.err;
  std::map<std::string, std::string> found;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    const std::size_t colon = line.find(": ");
    found[line.substr(2, colon - 2)] = line.substr(colon + 2);
  }
  return found;
}

// The exit code is not looked at: a field the file does not have gives an empty string. The
// orientation test counts on that to tell "no tag" from a tag of 1.
std::string vipsheader(const fs::path& path, const std::string& field) {
  return std::string(trim_ascii(run({"vipsheader", "-f", field, path.string()}).out));
}

// The decoded samples, as libvips' command-line tool writes them (native byte order). The dump goes
// to a folder of its own: `path` may be a shared fixture, whose folder is not ours to write in.
std::string raw_pixels(const fs::path& path) {
  // The dump has no header, so comparing two of them compares nothing but samples. A 16-bit image
  // gives twice as many bytes as an 8-bit one with the same size and bands.
  const TempDir scratch;
  const fs::path raw = scratch / "pixels.raw";
  EXPECT_EQ(run({"vips", "rawsave", path.string(), raw.string()}).code, 0) << path;
  return read_file(raw);
}

// The embedded profile, as ImageMagick extracts it.
std::string embedded_profile(const fs::path& path) { return run({"convert", path.string(), "icc:-"}).out; }

// The shape expected of a failure: a nonzero code, nothing on standard output, and one line of
// error. The first newline must be the last character, which rules out both a second line and a
// missing line end. The prefix check comes first, so an empty text is turned down before size() -
// 1 could wrap round.
bool one_error_line(const ToolRun& r) {
  return r.code != 0 && r.out.empty() && r.err.starts_with("Error: ") && r.err.find('\n') == r.err.size() - 1;
}

// Hidden files are listed too, so a temporary file left behind shows up in the comparisons. The
// names are sorted because a directory iterator gives them in no set order.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

json facts() { return json::parse(read_file(fixture("facts.json"))); }

// A member of a fact, or null when the fact does not have it.
const json& get(const json& object, const char* key) {
  // Being static, this null can be returned by reference, and calls can be nested: get(get(fact,
  // "decode"), "vips") is null when either step is missing, where at() would throw.
  static const json null;
  return object.is_object() && object.contains(key) ? object.at(key) : null;
}

// make_colours writes these as an image and lcms_expected converts the same list, so a sample at a
// given offset means the same colour in both.
const std::vector<std::array<unsigned char, 3>> kColours = {{255, 0, 0}, {0, 255, 0}, {30, 144, 255}, {200, 180, 40}};

// A 4×1 untagged image of kColours.
fs::path make_colours(const TempDir& dir) {
  // The width in this header must match the number of colours: 4 pixels of 3 bytes make 12 bytes
  // of samples. JpegFlattensTransparencyOnWhite also relies on the 12.
  std::string ppm = "P6\n4 1\n255\n";
  for (const auto& c : kColours) ppm.append(reinterpret_cast<const char*>(c.data()), 3);
  write_file(dir / "colours.ppm", ppm);
  return dir / "colours.ppm";
}

// ---- properties ----

std::string format_name(const std::string& type) {
  // at() throws for a type not listed here, so a fixture of a new kind stops the test until its
  // name is added.
  static const std::map<std::string, std::string> names = {
      {"JPEG", "jpeg"}, {"PNG", "png"},   {"TIFF", "tiff"}, {"HEIC", "heic"},
      {"HEIF", "heic"}, {"AVIF", "avif"}, {"WEBP", "webp"}, {"Extended WEBP", "webp"}};
  return names.at(type);
}

// Checks the tool's report of each image against sources that do not depend on it: the recorded
// facts, and for the width vipsheader as well. Images for which no libvips reading is recorded are
// left out.
TEST(SipsProperties, AgreeWithFactsAndVipsheader) {
  int checked = 0;
  // The parsed document needs a variable of its own: the loop walks references into it, and they
  // must stay valid to the end.
  const json all = facts();
  for (const auto& [name, fact] : all.at("image").items()) {
    const json& vips = get(get(fact, "decode"), "vips");
    if (!get(vips, "bands").is_string()) continue;  // files libvips cannot read
    SCOPED_TRACE(name);
    const fs::path path = fixture("image/" + name);
    const json& structure = get(fact, "structure");
    const auto p = properties(path.string());
    EXPECT_EQ(p.at("pixelWidth"), std::to_string(get(structure, "ImageWidth").get<int>()));
    EXPECT_EQ(p.at("pixelHeight"), std::to_string(get(structure, "ImageHeight").get<int>()));
    EXPECT_EQ(p.at("pixelWidth"), vipsheader(path, "width"));
    EXPECT_EQ(p.at("samplesPerPixel"), get(vips, "bands").get<std::string>());
    EXPECT_EQ(p.at("format"), format_name(get(structure, "type")));
    if (get(structure, "ProfileDescription").is_string()) {
      EXPECT_EQ(p.at("profile"), get(structure, "ProfileDescription").get<std::string>());
    } else {
      EXPECT_EQ(p.count("profile"), 0u);
    }
    const json& identify = get(get(fact, "decode"), "magick_identify");
    if (identify.is_string()) {
      const std::string text = identify;
      EXPECT_EQ(p.at("hasAlpha"), text.ends_with("alpha=True") ? "yes" : "no");
      // The spaces on both sides make the number match as a whole. Without the trailing one, a
      // reported depth of 1 would also be found in " depth=16 ".
      EXPECT_NE(text.find(" depth=" + p.at("bitsPerSample") + " "), std::string::npos) << text;
    }
    ++checked;
  }
  // Files are skipped inside the loop, so without a lower bound the test would pass having
  // compared nothing, for example if the facts lost their "decode" entries.
  EXPECT_GE(checked, 35);
}

TEST(SipsProperties, FirstLineIsTheFullPathAndKeysComeInOrder) {
  const ToolRun r = sips({"-g", "all", fixture("image/pillow_flower2.jpg").string()});
  // The whole output is compared as text, since the map made by properties() forgets the order of
  // the lines and drops the path.
  EXPECT_EQ(r.out,
            fixture("image/pillow_flower2.jpg").string() +
                "\n  pixelWidth: 300\n  pixelHeight: 225\n  typeIdentifier: public.jpeg\n  format: jpeg\n"
                "  formatOptions: default\n  dpiWidth: 72.000\n  dpiHeight: 72.000\n  samplesPerPixel: 3\n"
                "  bitsPerSample: 8\n  hasAlpha: no\n  space: RGB\n  profile: sRGB IEC61966-2.1\n");
  EXPECT_EQ(properties(fixture("image/pillow_pil_sample_cmyk.jpg").string()).at("space"), "CMYK");
  EXPECT_EQ(properties(fixture("image/pillow_hopper_gray.jpg").string()).at("space"), "Gray");
  EXPECT_EQ(properties(fixture("image/pillow_icc_profile.avif").string()).at("typeIdentifier"), "public.avif");
}

TEST(SipsProperties, PngBitDepthAndAlphaAsStored) {
  int checked = 0;
  const json all = facts();
  for (const auto& [name, fact] : all.at("pngsuite").items()) {
    if (!name.starts_with("bas")) continue;
    SCOPED_TRACE(name);
    const auto p = properties(fixture("image/pngsuite/" + name).string());
    const std::string colour = get(fact, "colour");
    // A palette image's stored depth is the width of its indexes, not of its colours, so 8 is
    // expected whatever the depth recorded in the facts. For the other colour types the recorded
    // depth is expected as it stands.
    EXPECT_EQ(p.at("bitsPerSample"), colour == "palette" ? "8" : std::to_string(get(fact, "depth").get<int>()));
    EXPECT_EQ(p.at("hasAlpha"), colour == "RGBA" || colour == "grey+alpha" ? "yes" : "no");
    ++checked;
  }
  EXPECT_EQ(checked, 30);
}

TEST(SipsProperties, UnreadableFileFailsWithOneLine) {
  // The list includes a text file and a path where there is no file: being no image at all must
  // end in the same single error line as being a bad one.
  for (const fs::path& path : {fixture("image/libjpeg-turbo_monkey12.jpg"), fixture("image/libpng_bad_iCCP.png"),
                               fixture("MANIFEST.md"), fixture("image/missing.png")}) {
    EXPECT_TRUE(one_error_line(sips({"-g", "all", path.string()}))) << path;
  }
}

// ---- assigning a profile ----

class SipsConvert : public ::testing::Test {
 protected:
  // Puts the input, "--out" and the output after the given options. The tests of malformed command
  // lines call sips() directly, because they need to leave out or misplace just these parts.
  ToolRun convert(std::vector<std::string> args, const fs::path& in, const fs::path& out) {
    args.insert(args.end(), {in.string(), "--out", out.string()});
    return sips(args);
  }
  // GoogleTest builds a new fixture object for each test, so each test starts with an empty folder
  // of its own and can compare complete folder listings.
  TempDir dir_;
};

TEST_F(SipsConvert, AssignKeepsPixelValuesAndEmbedsTheProfileAsIs) {
  const fs::path source = make_colours(dir_);
  const json icc = facts()["icc"];
  for (const char* profile : {"compact_sRGB-v4.icc", "compact_DisplayP3-v4.icc", "compact_ProPhoto-v4.icc",
                              "compact_Rec2020-v4.icc", "compact_sRGB-v2-micro.icc", "iccfree_sRGB.icc",
                              "lcms2_ibm-t61.icc"}) {
    for (const char* format : {"png", "tiff"}) {
      SCOPED_TRACE(std::string(profile) + " as " + format);
      // The name depends on the format alone, so from the second profile on the conversion
      // replaces an output that already exists.
      const fs::path out = dir_ / (std::string("assigned.") + format);
      const ToolRun r = convert({"-s", "format", format, "--embedProfile", fixture("icc/" + std::string(profile)).string()},
                            source, out);
      ASSERT_EQ(r.code, 0) << r.err;
      // Assigning changes what the numbers mean, not the numbers. The samples must come back byte
      // for byte, and the profile as the very bytes of its file, while the matching tests further
      // down expect changed samples.
      EXPECT_EQ(raw_pixels(out), raw_pixels(source));
      EXPECT_EQ(embedded_profile(out), read_file(fixture("icc/" + std::string(profile))));
      EXPECT_EQ(properties(out.string()).at("profile"), get(get(icc, profile), "desc").get<std::string>());
    }
  }
}

TEST_F(SipsConvert, AssignKeepsSixteenBitsAndGreyBecomesRgb) {
  const fs::path profile = fixture("icc/compact_DisplayP3-v4.icc");
  const fs::path sixteen = fixture("image/pillow_tiff_16bit_RGB.tiff");
  // Assigning keeps 16 bits per sample. Converting with --matchToWithIntent brings them down to 8,
  // which SixteenBitsBecomeEightAndAlphaIsScaledNotClipped checks.
  ASSERT_EQ(convert({"-s", "format", "png", "--embedProfile", profile.string()}, sixteen, dir_ / "16.png").code, 0);
  EXPECT_EQ(properties((dir_ / "16.png").string()).at("bitsPerSample"), "16");
  EXPECT_EQ(raw_pixels(dir_ / "16.png"), raw_pixels(sixteen));

  const fs::path grey = fixture("image/pngsuite/basn0g08.png");
  ASSERT_EQ(convert({"-s", "format", "png", "--embedProfile", profile.string()}, grey, dir_ / "rgb.png").code, 0);
  const std::string one = raw_pixels(grey);
  const std::string three = raw_pixels(dir_ / "rgb.png");
  ASSERT_EQ(three.size(), one.size() * 3);
  // An RGB profile cannot describe one grey channel, so each grey sample is expected three times
  // over: a byte of 0x40 becomes 0x40 0x40 0x40. The size check above keeps substr within the
  // text.
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(three.substr(i * 3, 3), std::string(3, one[i]));

  // With a grey profile the same grey source is accepted. The next test has this profile refused
  // when it is to be attached to an RGB image, so what counts is the match of profile and image.
  const fs::path grey_profile = fixture("icc/compact_sGrey-v4.icc");
  ASSERT_EQ(convert({"-s", "format", "png", "--embedProfile", grey_profile.string()}, grey, dir_ / "g.png").code, 0);
  EXPECT_EQ(properties((dir_ / "g.png").string()).at("profile"), "sGry");
}

TEST_F(SipsConvert, RefusesProfilesThatCannotDescribeTheImage) {
  const fs::path source = make_colours(dir_);
  for (const char* profile : {"colord_Crayons.icc", "iccfree_CineLogCurve.icc", "lcms2_toosmall.icc",
                              "texlive_FOGRA39L_coated.icc", "compact_sGrey-v4.icc", "missing.icc"}) {
    for (const char* option : {"--embedProfile", "--matchToWithIntent"}) {
      SCOPED_TRACE(std::string(option) + " " + profile);
      std::vector<std::string> args = {"-s", "format", "png", option, fixture("icc/" + std::string(profile)).string()};
      // This option takes two values, the profile and the intent. Without the second the run would
      // fail for its command line, not for the profile.
      if (std::string(option) == "--matchToWithIntent") args.push_back("relative");
      const ToolRun r = convert(args, source, dir_ / "out.png");
      // A CMYK or grey target is a real conversion; only attaching it to RGB pixels is refused.
      if (std::string(option) == "--matchToWithIntent" && (std::string(profile).starts_with("texlive") ||
                                                           std::string(profile).starts_with("compact_sGrey"))) {
        EXPECT_EQ(r.code, 0) << r.err;
        // The output of an accepted conversion has to go before the next round, whose folder
        // listing must show colours.ppm and nothing else.
        fs::remove(dir_ / "out.png");
        continue;
      }
      EXPECT_TRUE(one_error_line(r)) << r.err;
      EXPECT_EQ(folder_entries(dir_.path()), std::vector<std::string>{"colours.ppm"});
    }
  }
}

// ---- converting to a profile ----

// What lcms2 makes of kColours going from `from` to `to` with `intent`, 8 bits per sample.
std::string lcms_expected(const fs::path& from, const fs::path& to, int intent, bool cmyk) {
  // The source must be an RGB profile, and `cmyk` must say whether the target is a CMYK one, since
  // the two pixel layouts are chosen from that alone. A CMYK result takes 4 bytes per colour, so
  // the third colour starts at byte 8 instead of 6, and all four take 16 bytes instead of 12.
  cmsHPROFILE in = cmsOpenProfileFromFile(from.c_str(), "r");
  cmsHPROFILE out = cmsOpenProfileFromFile(to.c_str(), "r");
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, cmyk ? TYPE_CMYK_8 : TYPE_RGB_8, intent, 0);
  std::string result(kColours.size() * (cmyk ? 4 : 3), '\0');
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    cmsDoTransform(t, kColours[i].data(), result.data() + i * (cmyk ? 4 : 3), 1);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return result;
}

void expect_close(const std::string& got, const std::string& expected, int tolerance) {
  // A difference in size ends this helper here, so the loop does not read past the shorter text.
  // It does not end the calling test, which goes on with its next check.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The casts matter where char is signed: 0xFF and 0x01 would compare as -1 and 1, only 2
    // apart, when they really differ by 254.
    EXPECT_NEAR(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(expected[i]), tolerance) << "sample " << i;
  }
}

TEST_F(SipsConvert, EachIntentGivesWhatLcms2Gives) {
  const fs::path source_profile = fixture("icc/iccfree_sRGB.icc");
  const fs::path tagged = dir_ / "tagged.png";
  // The source gets an explicit profile, the same file that lcms_expected later opens as its
  // `from`. Both sides then start from the same meaning of the colours.
  ASSERT_EQ(convert({"-s", "format", "png", "--embedProfile", source_profile.string()}, make_colours(dir_), tagged).code, 0);
  struct Target {
    fs::path profile;
    const char* format;
    bool cmyk;
  };
  // The CMYK target goes to TIFF because PNG has no CMYK pixels. The two RGB targets are written
  // as PNG.
  const std::vector<Target> targets = {{fixture("icc/texlive_FOGRA39L_coated.icc"), "tiff", true},
                                       {fixture("icc/lcms2_ibm-t61.icc"), "png", false},
                                       {fs::path(KLARVO_TEST_DATA_DIR) / "icc/Display P3.icc", "png", false}};
  const std::vector<std::pair<const char*, int>> intents = {{"perceptual", INTENT_PERCEPTUAL},
                                                            {"relative", INTENT_RELATIVE_COLORIMETRIC},
                                                            {"saturation", INTENT_SATURATION},
                                                            {"absolute", INTENT_ABSOLUTE_COLORIMETRIC}};
  for (const Target& target : targets) {
    for (const auto& [intent, lcms_intent] : intents) {
      SCOPED_TRACE(target.profile.filename().string() + " " + intent);
      const fs::path out = dir_ / (std::string("matched.") + target.format);
      const ToolRun r = convert({"-s", "format", target.format, "--matchToWithIntent", target.profile.string(), intent},
                            tagged, out);
      ASSERT_EQ(r.code, 0) << r.err;
      // One level of tolerance leaves room for rounding. The profile, by contrast, must be
      // embedded byte for byte.
      expect_close(raw_pixels(out), lcms_expected(source_profile, target.profile, lcms_intent, target.cmyk), 1);
      EXPECT_EQ(embedded_profile(out), read_file(target.profile));
    }
  }
  // The intent really travels: for this print profile absolute and relative differ.
  EXPECT_NE(lcms_expected(source_profile, targets[0].profile, INTENT_ABSOLUTE_COLORIMETRIC, true),
            lcms_expected(source_profile, targets[0].profile, INTENT_RELATIVE_COLORIMETRIC, true));
}

TEST_F(SipsConvert, UntaggedSourceIsTakenAsSrgb) {
  const fs::path p3 = fs::path(KLARVO_TEST_DATA_DIR) / "icc/Display P3.icc";
  const fs::path source = make_colours(dir_);
  // A PPM cannot carry a profile, so the tool has to assume one. The result is compared with a
  // conversion that names sRGB as its source.
  ASSERT_EQ(convert({"-s", "format", "png", "--matchToWithIntent", p3.string(), "relative"}, source, dir_ / "u.png").code, 0);
  expect_close(raw_pixels(dir_ / "u.png"),
               lcms_expected(fixture("icc/iccfree_sRGB.icc"), p3, INTENT_RELATIVE_COLORIMETRIC, false), 1);
}

TEST_F(SipsConvert, SixteenBitsBecomeEightAndAlphaIsScaledNotClipped) {
  const fs::path source = fixture("image/pillow_tiff_16bit_RGBa.tiff");
  const fs::path p3 = fs::path(KLARVO_TEST_DATA_DIR) / "icc/Display P3.icc";
  ASSERT_EQ(convert({"-s", "format", "png", "--matchToWithIntent", p3.string(), "perceptual"}, source, dir_ / "o.png").code, 0);
  const auto p = properties((dir_ / "o.png").string());
  EXPECT_EQ(p.at("bitsPerSample"), "8");
  EXPECT_EQ(p.at("hasAlpha"), "yes");
  EXPECT_EQ(p.at("profile"), "Display P3");
  const std::string in = raw_pixels(source);  // 4 × 16-bit little-endian samples per pixel
  const std::string out = raw_pixels(dir_ / "o.png");
  ASSERT_EQ(in.size(), out.size() * 2);
  for (std::size_t pixel = 0; pixel < out.size() / 4; ++pixel) {
    // A source pixel takes 8 bytes, four samples of two, and alpha is the last, in bytes 6 and 7.
    // raw_pixels uses the machine's byte order, so byte 7 is the high one on a little-endian
    // machine. For pixel 2 this compares in[23] with out[11]. An alpha of 0x8000 must become 0x80;
    // clipping it to 8 bits would give 0xFF.
    const unsigned high_byte = static_cast<unsigned char>(in[pixel * 8 + 7]);
    ASSERT_EQ(static_cast<unsigned char>(out[pixel * 4 + 3]), high_byte) << "pixel " << pixel;
  }
}

// ---- formats, sizes and failures ----

TEST_F(SipsConvert, JpegFlattensTransparencyOnWhite) {
  // Joins a constant band of 0 to the three colour bands: an alpha channel that makes each pixel
  // fully transparent. The check on hasAlpha below makes sure of it, as without alpha there would
  // be nothing to flatten.
  ASSERT_EQ(run({"vips", "bandjoin_const", make_colours(dir_).string(), (dir_ / "clear.png").string(), "0"}).code, 0);
  ASSERT_EQ(properties((dir_ / "clear.png").string()).at("hasAlpha"), "yes");
  ASSERT_EQ(convert({"-s", "format", "jpeg", "-s", "formatOptions", "100"}, dir_ / "clear.png", dir_ / "c.jpg").code, 0);
  EXPECT_EQ(properties((dir_ / "c.jpg").string()).at("samplesPerPixel"), "3");
  // Four pixels of three samples, all white: none of the hidden colours may show through. Quality
  // 100 keeps the JPEG's own loss within the one level allowed.
  expect_close(raw_pixels(dir_ / "c.jpg"), std::string(12, '\xFF'), 1);
}

TEST_F(SipsConvert, HeicAndTiffOutputsReopen) {
  const fs::path source = fixture("image/pillow_flower2.jpg");
  // The values of formatOptions differ by format: a number for heic, a compression name for tiff,
  // and "default" for each of the three. The second heic and tiff rounds write over the output of
  // the first.
  for (const auto& [format, options] : std::vector<std::pair<std::string, std::string>>{
           {"heic", "default"}, {"heic", "60"}, {"tiff", "default"}, {"tiff", "lzw"}, {"png", "default"}}) {
    SCOPED_TRACE(format + " " + options);
    const fs::path out = dir_ / ("out." + format);
    ASSERT_EQ(convert({"-s", "format", format, "-s", "formatOptions", options}, source, out).code, 0);
    EXPECT_EQ(vipsheader(out, "width"), "300");
    EXPECT_EQ(vipsheader(out, "height"), "225");
    const auto p = properties(out.string());
    EXPECT_EQ(p.at("format"), format);
    EXPECT_EQ(p.at("profile"), "sRGB IEC61966-2.1");
  }
}

TEST_F(SipsConvert, GetWithAConversionDescribesTheWrittenFile) {
  const fs::path out = dir_ / "out.tiff";
  const ToolRun r = convert({"-s", "format", "tiff", "-g", "format", "-g", "pixelWidth"},
                            fixture("image/pillow_flower2.jpg"), out);
  ASSERT_EQ(r.code, 0) << r.err;
  // The report names the output, not the input, and keeps the tool's own order: pixelWidth comes
  // before format although the command line asked for them the other way round.
  EXPECT_EQ(r.out, out.string() + "\n  pixelWidth: 300\n  format: tiff\n");
}

TEST_F(SipsConvert, ScalesTheLongerSideDownOnly) {
  struct Case {
    const char* file;
    const char* size;
    const char* width;
    const char* height;
  };
  // The size limits the longer side, whichever that is, and the other side follows in proportion:
  // 304 x 84 limited to 100 gives 100 x 28, as 84 * 100 / 304 is 27.6. A limit of 1000 is above
  // both sides, so the picture stays 304 x 84.
  for (const Case& c : {Case{"androidx_ultraHDR.jpg", "160", "120", "160"}, Case{"androidx_media3test.png", "100", "100", "28"},
                        Case{"androidx_media3test.png", "1000", "304", "84"}, Case{"recurser_Landscape_5.jpg", "300", "200", "300"}}) {
    SCOPED_TRACE(std::string(c.file) + " -Z " + c.size);
    ASSERT_EQ(convert({"-s", "format", "jpeg", "-Z", c.size}, fixture(std::string("image/") + c.file), dir_ / "t.jpg").code, 0);
    EXPECT_EQ(vipsheader(dir_ / "t.jpg", "width"), c.width);
    EXPECT_EQ(vipsheader(dir_ / "t.jpg", "height"), c.height);
  }
}

TEST_F(SipsConvert, FailureLeavesTheOutputAsItWasAndNoTemporaryFile) {
  // The tool gets a copy, so the shared fixture is out of its reach. The last line of the test
  // compares the two to show that the input was not changed either.
  fs::copy_file(fixture("image/libpng_bad_iCCP.png"), dir_ / "bad.png");
  write_file(dir_ / "out.png", "old contents");
  const std::vector<std::vector<std::string>> failing = {
      {"-s", "format", "png", (dir_ / "bad.png").string(), "--out", (dir_ / "out.png").string()},
      {"-s", "format", "png", (dir_ / "missing.png").string(), "--out", (dir_ / "out.png").string()},
      {"-s", "format", "gif", (dir_ / "bad.png").string(), "--out", (dir_ / "out.png").string()},
      {"-s", "format", "png", "--matchToWithIntent", "x.icc", "Relative", (dir_ / "bad.png").string(), "--out",
       (dir_ / "out.png").string()},
      {"-s", "format", "jpeg", "-s", "formatOptions", "101", (dir_ / "bad.png").string(), "--out", (dir_ / "out.png").string()},
      {"-s", "format", "png", "-Z", "0", (dir_ / "bad.png").string(), "--out", (dir_ / "out.png").string()},
      {"-s", "format", "png", "--frobnicate", (dir_ / "bad.png").string(), "--out", (dir_ / "out.png").string()},
      {"-s", "format", "png", (dir_ / "bad.png").string()},
      {"-s", "format", "png", (dir_ / "bad.png").string(), "--out"},
      {"-g", "all", "-s", "format", "png", (dir_ / "bad.png").string()},
      {},
  };
  for (const auto& args : failing) {
    const ToolRun r = sips(args);
    EXPECT_TRUE(one_error_line(r)) << r.err;
    EXPECT_EQ(read_file(dir_ / "out.png"), "old contents");
    // The complete listing also catches a hidden temporary file, and any output made by the runs
    // that name none.
    EXPECT_EQ(folder_entries(dir_.path()), (std::vector<std::string>{"bad.png", "out.png"}));
  }
  EXPECT_EQ(read_file(dir_ / "bad.png"), read_file(fixture("image/libpng_bad_iCCP.png")));
}

// The first `share` of a real file: what an interrupted copy or download leaves.
fs::path cut_short(const fs::path& whole, const fs::path& to, double share) {
  // The byte count is rounded down: 0.3 of 1000 bytes keeps the first 300. The beginning of the
  // file, with its header, stays as it was, so the size can still be read while the picture data
  // runs out.
  const std::string bytes = read_file(whole);
  write_file(to, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share)));
  return to;
}

TEST_F(SipsConvert, ACutShortOrDamagedSourceIsRefusedAndTheOutputLeftAsItWas) {
  const std::vector<fs::path> sources = {
      cut_short(fixture("image/androidx_media3test.png"), dir_ / "first-third.png", 0.3),
      cut_short(fixture("image/pillow_flower2.jpg"), dir_ / "first-third.jpg", 0.3),
      fixture("image/pillow_truncated_image.png"),
      fixture("image/pillow_truncated_jpeg.jpg"),
      fixture("image/libpng_badcrc.png"),
  };
  // Outputs get a folder apart from the cut sources in dir_, so that its listing holds the output
  // and nothing else.
  const TempDir out_dir;
  for (const fs::path& source : sources) {
    const std::string before = read_file(source);
    for (const char* format : {"png", "jpeg", "tiff", "heic"}) {
      SCOPED_TRACE(source.filename().string() + " as " + format);
      const fs::path out = out_dir / (std::string("out.") + format);
      write_file(out, "earlier output");
      const ToolRun refused = convert({"-s", "format", format, "-g", "all"}, source, out);
      // The exact code is checked here, where most of the other failures are only required to be
      // nonzero: a damaged source can be told from other errors by its 3. Although "-g all" is
      // given, nothing may be printed on standard output, which one_error_line checks.
      EXPECT_EQ(refused.code, 3) << refused.err;
      EXPECT_TRUE(one_error_line(refused)) << refused.err;
      // "Error: " and the line end make 8 characters, so anything longer has some explanation
      // between them.
      EXPECT_GT(refused.err.size(), std::string("Error: \n").size());
      EXPECT_EQ(read_file(out), "earlier output");
      EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{out.filename().string()});
      // A preview makes do with what the file gives.
      const ToolRun preview = convert({"-s", "format", format, "--allowPartial"}, source, out);
      EXPECT_EQ(preview.code, 0) << preview.err;
      // The folder is shared by all rounds. The preview just written must go, or the next format's
      // listing would show two files.
      fs::remove(out);
    }
    // Asking for the properties still works on a damaged file, because the refusal concerns only
    // conversions. The size stays available for a picture that cannot be converted whole.
    EXPECT_EQ(properties(source.string()).count("pixelWidth"), 1u);
    EXPECT_EQ(read_file(source), before);
  }
}

// ---- orientation ----

// 48×32, red rising to the right and green downwards: every turn and mirror of it differs.
fs::path make_gradient(const fs::path& folder) {
  std::string ppm = "P6\n48 32\n255\n";
  for (int y = 0; y < 32; ++y) {
    // The largest values are 47 * 5 = 235, 31 * 7 = 217 and 100 + 47 + 31 = 178. All fit in a
    // byte, so no channel wraps round and the gradient has no jumps. A larger picture would need
    // smaller factors.
    for (int x = 0; x < 48; ++x) ppm += {static_cast<char>(x * 5), static_cast<char>(y * 7), static_cast<char>(100 + x + y)};
  }
  write_file(folder / "gradient.ppm", ppm);
  return folder / "gradient.ppm";
}

// An EXIF block holding only the orientation, as the first segment after the JPEG's start marker.
std::string with_exif_orientation(const std::string& jpeg, int orientation) {
  // The lengths 19 and 6 are given because the literals contain zero bytes: made from the plain
  // literal, the string would end at the first one, after "MM". Any edit of the bytes has to
  // change the length with it.
  const std::string tiff = std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
                           static_cast<char>(orientation) + std::string("\0\0\0\0\0\0", 6);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // The segment's length counts its own two bytes: 6 for the Exif mark, 26 for the block and 2
  // more make 34. It is written high byte first, here 0 and 34, right after the two-byte start
  // marker.
  const std::size_t length = body.size() + 2;
  return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body +
         jpeg.substr(2);
}

// The gradient stored as `orientation` says and tagged so, as a camera or a scanner writes it.
fs::path oriented_source(const fs::path& folder, const std::string& kind, int orientation) {
  // The empty first entry lets the orientation, 1 to 8, serve as the index: 6 gives "RightTop".
  static const char* const kTiffNames[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  const fs::path gradient = make_gradient(folder);
  const std::string stem = (folder / ("o" + std::to_string(orientation))).string();
  if (kind == "tiff") {
    // EXPECT is used because ASSERT needs a function that returns nothing. If making the source
    // fails, the orientation check in the calling test stops that test.
    EXPECT_EQ(run({"convert", gradient.string(), "-orient", kTiffNames[orientation], stem + ".tif"}).code, 0);
    return stem + ".tif";
  }
  EXPECT_EQ(run({"convert", gradient.string(), "-quality", "95", stem + ".jpg"}).code, 0);
  write_file(stem + ".jpg", with_exif_orientation(read_file(stem + ".jpg"), orientation));
  if (kind == "jpeg") return stem + ".jpg";
  // The WebP is made from the tagged JPEG, so its orientation comes through the conversion. The
  // calling test reads the tag back before it relies on it.
  EXPECT_EQ(run({"convert", stem + ".jpg", "-define", "webp:lossless=true", stem + ".webp"}).code, 0);
  return stem + ".webp";
}

// The picture as a reader of its format shows it, as a binary PPM: JPEG and TIFF readers follow the
// orientation tag (vips autorot stands for them); PNG and HEIF readers show the pixels as stored.
std::string as_shown(const fs::path& path, bool follows_tag) {
  const TempDir scratch;
  const fs::path shown = scratch / "shown.ppm";
  // The result is a PPM, which has no orientation tag, so the pixels in it are the whole picture:
  // turned by autorot, or left as stored by copy.
  EXPECT_EQ(run({"vips", follows_tag ? "autorot" : "copy", path.string(), shown.string()}).code, 0) << path;
  return read_file(shown);
}

// "width height" from a binary PPM's header, and the mean difference of two PPMs' samples.
std::string ppm_size(const std::string& ppm) {
  std::istringstream header(ppm);
  std::string magic, width, height;
  header >> magic >> width >> height;
  return width + " " + height;
}

double mean_difference(const std::string& a, const std::string& b) {
  // Unequal sizes give 255, the largest difference possible, which fails any sensible limit.
  // Pictures of 48 x 32 and 32 x 48 have equally many samples and may pass this check, so the
  // calling test compares their dimensions separately.
  if (a.size() != b.size() || a.empty()) return 255;
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    total += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
  }
  return total / static_cast<double>(a.size());
}

class SipsOrientation : public ::testing::TestWithParam<const char*> {};

TEST_P(SipsOrientation, EveryOutputShowsAsItsSourceShows) {
  const std::string kind = GetParam();
  // Orientation 1 is left out because such a picture is already upright and would show nothing
  // about turning.
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const TempDir folder;
    const fs::path source = oriented_source(folder.path(), kind, orientation);
    // Had the tag been lost while making the source, the picture would already count as upright
    // and the rest would prove nothing.
    ASSERT_EQ(vipsheader(source, "orientation"), std::to_string(orientation));
    const std::string upright = as_shown(source, true);
    for (const std::string format : {"png", "jpeg", "tiff", "heic"}) {
      SCOPED_TRACE(kind + " tagged " + std::to_string(orientation) + " as " + format);
      const fs::path out = folder / ("out." + format);
      const ToolRun r = sips({"-s", "format", format, source.string(), "--out", out.string()});
      ASSERT_EQ(r.code, 0) << r.err;
      // For JPEG and TIFF either way of keeping the picture upright is accepted, turned pixels or
      // a kept tag, since autorot resolves both. For PNG and HEIC the stored pixels themselves
      // must be upright.
      const bool follows_tag = format == "jpeg" || format == "tiff";
      const std::string shown = as_shown(out, follows_tag);
      // Turned pixels under a tag still saying "turn" would be turned twice by a reader that looks.
      if (!follows_tag) {
        EXPECT_TRUE(vipsheader(out, "orientation").empty() || vipsheader(out, "orientation") == "1");
      }
      // Orientations 5 to 8 swap the sides, so the upright picture is 32 x 48. This catches a
      // missing quarter turn before the samples are compared.
      EXPECT_EQ(ppm_size(shown), ppm_size(upright));
      // Lossy formats differ by a few levels; a turn or mirror of the gradient by tens.
      EXPECT_LT(mean_difference(shown, upright), 6.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, SipsOrientation, ::testing::Values("jpeg", "webp", "tiff"));

TEST_F(SipsConvert, OutputModeIsANewFilesOrTheReplacedFiles) {
  const fs::path source = make_colours(dir_);
  ASSERT_EQ(convert({"-s", "format", "png"}, source, dir_ / "new.png").code, 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. A file that
  // another thread made in between would get wider permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "new.png").c_str(), &info), 0);
  // A new file gets the usual mode less the mask: with a mask of 022 that is 0644. The 07777 drops
  // the file type bits, which st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
  fs::permissions(dir_ / "new.png", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(convert({"-s", "format", "png"}, source, dir_ / "new.png").code, 0);
  ASSERT_EQ(::stat((dir_ / "new.png").c_str(), &info), 0);
  // Replacing a file must keep its narrower mode. Handled like a new file, it would get 0666 less
  // the mask again and, with a mask of 022, become readable to others.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(SipsConvert, ConvertsOntoItsOwnInput) {
  fs::copy_file(fixture("image/androidx_media3test.png"), dir_ / "a.png");
  // The input must be read before its own path is replaced. The new width of 50 shows that the
  // result took its place, and the listing that nothing was left beside it.
  ASSERT_EQ(convert({"-s", "format", "png", "-Z", "50"}, dir_ / "a.png", dir_ / "a.png").code, 0);
  EXPECT_EQ(vipsheader(dir_ / "a.png", "width"), "50");
  EXPECT_EQ(folder_entries(dir_.path()), std::vector<std::string>{"a.png"});
}

// ---- profiles the PNG writer refuses ----

// The colours of 8-bit RGB `pixels` as Lab, read through `profile`.
std::vector<double> lab_through(cmsHPROFILE profile, const std::string& pixels) {
  // The profile stays open and remains the caller's to close. Three bytes of RGB become three
  // doubles of Lab, so the result has as many entries as the pixels have bytes; the transform
  // itself counts pixels, hence the division by 3.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<double> out(pixels.size());
  cmsDoTransform(t, pixels.data(), out.data(), static_cast<cmsUInt32Number>(pixels.size() / 3));
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  return out;
}

std::vector<double> lab_through(const std::string& profile, const std::string& pixels) {
  cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  EXPECT_NE(opened, nullptr);
  // An unreadable profile has already failed the test by now. The empty result makes
  // largest_difference report unequal sizes as well, without a transform on a null handle.
  if (opened == nullptr) return {};
  std::vector<double> lab = lab_through(opened, pixels);
  cmsCloseProfile(opened);
  return lab;
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double largest = 0;
  // Goes no further than the shorter list. Unequal lengths have already been reported above, so a
  // small result does not hide them.
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST_F(SipsConvert, ProfileWithAnotherIlluminantInItsHeaderStaysAndDecodesTheSame) {
  const std::string d65 = d65_header_profile();
  write_file(dir_ / "d65.icc", d65);
  std::string d50 = d65;
  // Builds the profile a PNG is expected to carry. The 12 bytes at 68 are the illuminant in the
  // ICC header. The 16 bytes at 84 are the profile's ID, a digest of its contents that no longer
  // fits after the change, so it is set to zero. All other bytes must stay the same.
  d50.replace(68, 12, std::string("\x00\x00\xF6\xD6\x00\x01\x00\x00\x00\x00\xD3\x2D", 12));
  d50.replace(84, 16, 16, '\0');
  const fs::path jpeg = dir_ / "swapped.jpg";
  ASSERT_EQ(convert({"-s", "format", "jpeg", "-s", "formatOptions", "100", "--embedProfile", (dir_ / "d65.icc").string()},
                    make_colours(dir_), jpeg).code, 0);
  // This JPEG is the source of the "kept" cases, so it must carry the unchanged profile before
  // they can show what each format does with it.
  ASSERT_EQ(embedded_profile(jpeg), d65);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path source;
    const char* format;
    // The exact profile bytes expected in the output: the altered header for PNG, the original for
    // TIFF and JPEG.
    std::string written;
  };
  const std::vector<Case> cases = {
      {"kept in png", {}, jpeg, "png", d50},
      {"assigned in png", {"--embedProfile", (dir_ / "d65.icc").string()}, dir_ / "colours.ppm", "png", d50},
      {"kept in tiff", {}, jpeg, "tiff", d65},
      {"kept in jpeg", {"-s", "formatOptions", "100"}, jpeg, "jpeg", d65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-s", "format", c.format};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const fs::path out = dir_ / (std::string("out.") + c.format);
    const ToolRun r = convert(args, c.source, out);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(properties(out.string()).at("profile"), "Swapped RGB");
    EXPECT_EQ(embedded_profile(out), c.written);
    // Read through its own profile, each output pixel is the colour the source pixel was.
    const std::vector<double> source_colours = lab_through(d65, raw_pixels(c.source));
    // With a limit this small both the samples and the meaning of the profile have to be
    // unchanged: the altered header must not shift a single colour.
    EXPECT_LT(largest_difference(lab_through(embedded_profile(out), raw_pixels(out)), source_colours), 1e-6);
    // Read as sRGB, as a file without its profile would be, they are other colours.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_GT(largest_difference(lab_through(srgb, raw_pixels(out)), source_colours), 20);
    cmsCloseProfile(srgb);
  }
}

TEST_F(SipsConvert, ProfileThePngWriterCannotStoreFailsTheConversion) {
  // Made once: lcms2 stamps each profile with the time it was made.
  const std::string profile = bad_intent_profile();
  write_file(dir_ / "intent.icc", profile);
  const fs::path source = make_colours(dir_);
  const ToolRun r = convert({"-s", "format", "png", "--embedProfile", (dir_ / "intent.icc").string()}, source, dir_ / "o.png");
  EXPECT_TRUE(one_error_line(r)) << r.err;
  EXPECT_NE(r.err.find("did not store the colour profile"), std::string::npos) << r.err;
  // The output must not exist at all. A PNG without its profile would show other colours, so the
  // conversion fails instead of leaving one.
  EXPECT_EQ(folder_entries(dir_.path()), (std::vector<std::string>{"colours.ppm", "intent.icc"}));
  // TIFF stores it as it is.
  ASSERT_EQ(convert({"-s", "format", "tiff", "--embedProfile", (dir_ / "intent.icc").string()}, source, dir_ / "o.tiff").code, 0);
  EXPECT_EQ(embedded_profile(dir_ / "o.tiff"), profile);
}

// ---- TIFF layouts libvips refuses or misreads ----

// ffmpeg's own reading of a picture, as 8-bit RGB.
std::string ffmpeg_rgb(const fs::path& path) {
  return run({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"}).out;
}

TEST_F(SipsConvert, ReadsYCbCrTiffsAsVideoToolsWriteThem) {
  struct Case {
    const char* pixel_format;
    const char* compression;
  };
  // Covers several ways of sharing colour samples between pixels, along with packed and unpacked
  // data, so a reader that handles just one layout does not pass.
  for (const Case& c : {Case{"yuv420p", "raw"}, Case{"yuv422p", "lzw"}, Case{"yuv444p", "packbits"}, Case{"yuv411p", "raw"}}) {
    SCOPED_TRACE(std::string(c.pixel_format) + " " + c.compression);
    const fs::path tiff = dir_ / (std::string(c.pixel_format) + ".tif");
    // 16 rows to a strip: the picture is read in several bands.
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", "-pix_fmt", c.pixel_format,
            "-compression_algo", c.compression, tiff.string()});
    const auto p = properties(tiff.string());
    EXPECT_EQ(p.at("pixelWidth"), "320");
    EXPECT_EQ(p.at("pixelHeight"), "240");
    EXPECT_EQ(p.at("format"), "tiff");
    EXPECT_EQ(p.at("samplesPerPixel"), "3");
    const fs::path png = dir_ / "out.png";
    const ToolRun r = convert({"-s", "format", "png"}, tiff, png);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(vipsheader(png, "width"), "320");
    const std::string ours = raw_pixels(png);
    const std::string theirs = ffmpeg_rgb(tiff);
    // Both are 8-bit RGB without headers: 320 * 240 * 3 = 230400 bytes. This is an ASSERT because
    // the samples are compared by position.
    ASSERT_EQ(ours.size(), theirs.size());
    // For 4:1:1 ffmpeg's reading and libtiff's differ; the other layouts they read alike.
    if (std::string(c.pixel_format) != "yuv411p") expect_close(ours, theirs, 6);
  }
}

// ---- limits on hostile images ----

struct Measured {
  ToolRun run;
  double seconds = 0;
  long max_rss_kb = 0;
};

// Runs klarvo-sips alone and reads its own resource use, which the shared run helpers do not give.
Measured measured_sips(const std::vector<std::string>& args) {
  const TempDir streams;
  const std::string out = (streams / "out").string();
  const std::string err = (streams / "err").string();
  std::vector<std::string> argv = {(bin_dir() / "klarvo-sips").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // posix_spawn wants a list of char pointers that ends with a null. They point into the strings
  // of argv, which must therefore not change until the tool has been started.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Output goes to files instead of pipes: nobody reads while wait4 waits, and a tool that filled
  // a pipe would then never end.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself. On failure there is no child to wait for, and the
  // default result, with code -1 and no text, fails the caller's checks.
  if (spawned != 0) return m;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child. getrusage for children would give the largest memory
  // use among all those waited for so far, including earlier tools.
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux counts this in KiB, which is the unit the limit in the bomb test is worked out in.
  m.max_rss_kb = usage.ru_maxrss;
  m.run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  return m;
}

TEST(SipsLimits, DecompressionBombIsRefusedFromItsHeader) {
  const TempDir dir;
  const fs::path bomb = dir / "bomb.png";
  // 65536 * 65536 is 4294967296, which is 0 in 32 bits: a pixel count kept in 32 bits would find
  // this picture tiny. The tests want it refused in under a second and in less than 97656 KiB, far
  // less than its pixels would take.
  write_file(bomb, png_bomb(65536, 65536));
  const std::string out = (dir / "out.png").string();
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"probe", {"-g", "all", bomb.string()}},
      {"conversion", {"-s", "format", "png", bomb.string(), "--out", out}},
      {"thumbnail", {"-s", "format", "jpeg", "-Z", "160", bomb.string(), "--out", out}}};
  for (const auto& [name, args] : runs) {
    SCOPED_TRACE(name);
    const Measured m = measured_sips(args);
    EXPECT_TRUE(one_error_line(m.run)) << m.run.err;
    EXPECT_NE(m.run.err.find("image is too large: 65536 x 65536 pixels"), std::string::npos) << m.run.err;
    EXPECT_LT(m.seconds, 1.0);
    EXPECT_LT(m.max_rss_kb, 100'000'000 / 1024);
    std::printf("%s refused in %.3f s, at most %ld KiB resident\n", name.c_str(), m.seconds, m.max_rss_kb);
  }
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"bomb.png"});
}

TEST(SipsLimits, OneGigapixelIsTheLargestPicture) {
  const TempDir dir;
  // 40000 * 25000 is exactly 1000000000 pixels and is accepted; one more row makes 1000040000 and
  // is refused. The files are only probed, so the test never decodes a picture of that size.
  write_file(dir / "limit.png", png_bomb(40000, 25000));
  write_file(dir / "above.png", png_bomb(40000, 25001));
  EXPECT_EQ(properties((dir / "limit.png").string()).at("pixelHeight"), "25000");
  const ToolRun above = sips({"-g", "all", (dir / "above.png").string()});
  EXPECT_TRUE(one_error_line(above)) << above.err;
  EXPECT_NE(above.err.find("the limit is 1000 megapixels"), std::string::npos) << above.err;
}

// ---- unfinished files ----

// Klarvo's pending file is written where it is: the file, and klarvo's lock on it, stay until
// klarvo commits it, and the tool makes no hidden file of its own.
TEST(SipsUnfinished, KlarvosPendingFileIsWrittenInPlaceAndStaysLocked) {
  const TempDir dir;
  // This object must live to the end of the test, since the lock checked below is the one it
  // holds.
  Result<PendingOutput> pending = PendingOutput::create((dir / "flower.png").string());
  ASSERT_TRUE(pending) << pending.error();
  const std::string path = pending.value().path();
  struct stat made {}, written {};
  ASSERT_EQ(::stat(path.c_str(), &made), 0);
  const ToolRun run = sips({"-s", "format", "png", fixture("image/pillow_flower2.jpg").string(), "--out", path});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(::stat(path.c_str(), &written), 0);
  // The same inode means the file was written in place. A new file renamed over it would have
  // another inode, and klarvo's lock would be left on the old one.
  EXPECT_EQ(written.st_ino, made.st_ino);
  EXPECT_GT(written.st_size, 0);
  // A lock made with flock belongs to one opening of the file, so a second opening conflicts with
  // it even within the same process. LOCK_NB makes the attempt fail at once instead of waiting for
  // ever.
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "nothing holds the written file";
  ::close(other);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{fs::path(path).filename().string()});
}

std::vector<std::string> tool_temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder_entries(folder)) {
    if (name.starts_with(".klarvo-sips-")) names.push_back(name);
  }
  return names;
}

struct StoppedRun {
  const char* name;
  int signal;
  bool left_until_next_job;  // the signal cannot be caught
};
// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const StoppedRun& c, std::ostream* os) { *os << c.name; }

class SipsStopped : public ::testing::TestWithParam<StoppedRun> {};

// A run of its own converting the big picture to `out`, started on a thread.
std::future<Result<Captured, ProcessError>> start_big_run(const fs::path& out) {
  // The path is captured by copy because the thread runs on after this function returns. The
  // future waits for its thread when destroyed, so a test that stops early still lasts until its
  // run has ended.
  return std::async(std::launch::async, [out] {
    return run_capture({(bin_dir() / "klarvo-sips").string(), "-s", "format", "png", big_picture().string(), "--out",
                        out.string()});
  });
}

// Waits until the tool's temporary file in `folder` has something in it: the run is writing.
bool tool_writing_in(const fs::path& folder) {
  // Looks 6000 times with 10 ms between, so it gives up after about a minute.
  for (int look = 0; look < 6000; ++look) {
    for (const std::string& name : tool_temporaries(folder)) {
      std::error_code ignored;
      if (fs::file_size(folder / name, ignored) > 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A run of its own, stopped while it writes: its temporary file goes with it, or, when it was killed
// outright, with the next job klarvo starts in that folder. The output is never made.
TEST_P(SipsStopped, ItsTemporaryFileDoesNotOutliveIt) {
  const StoppedRun& c = GetParam();
  const TempDir dir;
  const fs::path out = dir / "big.png";
  auto run = start_big_run(out);
  ASSERT_TRUE(tool_writing_in(dir.path())) << "the run ended before it wrote";
  // Finds the tool by its full command line. The output path lies in this test's own folder, so it
  // singles out this run, and "--" keeps the path from being read as an option. stoi takes the
  // first number printed.
  const auto found = run_capture({"pgrep", "-f", "--", out.string()});
  ASSERT_TRUE(found && !found.value().out.empty());
  ASSERT_EQ(::kill(std::stoi(found.value().out), c.signal), 0);
  const auto ended = run.get();
  ASSERT_TRUE(ended) << ended.error().text;
  // Even when the tool cleans up on a signal, it must still end by that signal, so that its caller
  // sees it was stopped and did not just fail.
  EXPECT_EQ(ended.value().status.signal, c.signal);
  EXPECT_EQ(tool_temporaries(dir.path()).size(), c.left_until_next_job ? 1u : 0u);

  // Starting any job in the folder is enough to clear what a killed run left behind; the new
  // output has another name than the old one.
  ASSERT_TRUE(PendingOutput::create((dir / "next.png").string()));
  EXPECT_EQ(tool_temporaries(dir.path()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(out));
}

// The output's folder renamed, or swapped for a link to another, while a run of its own writes: the
// run fails, or is stopped, and its temporary file goes from the folder it was made in, wherever that
// is now; the output is written into neither folder.
TEST(SipsUnfinished, AFolderMovedDuringTheRunKeepsNothingAndGetsNothing) {
  struct MovedCase {
    std::string label;
    bool link_in_its_place;
    int signal;  // 0: the run ends on its own
  };
  const MovedCase cases[] = {{"renamed", false, 0}, {"swapped for a link", true, 0}, {"renamed, then stopped", false, SIGTERM}};
  for (const MovedCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDir dir;
    const fs::path folder = dir / "out", moved = dir / "moved", other = dir / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    auto run = start_big_run(folder / "big.png");
    ASSERT_TRUE(tool_writing_in(folder)) << "the run ended before it wrote";
    fs::rename(folder, moved);
    // The rename above has freed the old name, so a link can take it. A run that went by the path
    // alone would now write big.png into `other`.
    if (c.link_in_its_place) fs::create_directory_symlink(other, folder);
    if (c.signal != 0) {
      // The command line still holds the path from before the rename, so the search uses the old
      // name.
      const auto found = run_capture({"pgrep", "-f", "--", (folder / "big.png").string()});
      ASSERT_TRUE(found && !found.value().out.empty());
      ASSERT_EQ(::kill(std::stoi(found.value().out), c.signal), 0);
    }
    const auto ended = run.get();
    ASSERT_TRUE(ended) << ended.error().text;
    EXPECT_FALSE(ended.value().status.success());
    // Only a run that reaches its end can explain itself. One stopped by a signal need only count
    // as unsuccessful and leave both folders empty.
    if (c.signal == 0) {
      EXPECT_NE(ended.value().err.find("was moved during the conversion"), std::string::npos) << ended.value().err;
    }
    EXPECT_EQ(folder_entries(moved), std::vector<std::string>{});
    EXPECT_EQ(folder_entries(other), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SipsStopped,
                         ::testing::Values(StoppedRun{"sigterm", SIGTERM, false}, StoppedRun{"sighup", SIGHUP, false},
                                           StoppedRun{"sigkill", SIGKILL, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace klarvo
