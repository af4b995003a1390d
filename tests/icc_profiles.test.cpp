// The profile list, display names, and klarvo's bundled profiles.
#include "formats/icc_profiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

const fs::path kBundled = fs::path(KLARVO_TEST_DATA_DIR) / "icc";

TEST(IccDisplayName, Table) {
  // The match is exact: a trailing space or a different case means no match, and an unmatched
  // name, even an empty one, comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sRGB Profile", "sRGB"},        {"AdobeRGB1998", "Adobe RGB"},        {"Display P3", "Display P3"},
      {"DCI(P3) RGB", "DCI-P3"},       {"ROMM RGB", "ProPhoto (ROMM)"},      {"ACESCG Linear", "ACEScg"},
      {"Generic RGB Profile", "Generic RGB"}, {"ITU-709", "Rec.709"},       {"ITU-2020", "Rec.2020"},
      {"Display P3 ", "Display P3 "},  {"srgb profile", "srgb profile"},    {"", ""}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(icc_display_name(input), expected) << input;
}

class ProfileList : public ::testing::Test {
 protected:
  // Makes the parent folders as needed. The copy throws if the target already exists, so each call
  // within a test needs a new path.
  void copy(const std::string& fixture_name, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fixture("icc/" + fixture_name), to);
  }
  TempDir dir_;
};

TEST_F(ProfileList, KeepsRgbDeviceProfilesSortedSrgbThenRec709ThenByName) {
  const fs::path a = dir_ / "a";
  const fs::path b = dir_ / "b";
  // The same fixture is copied here as "ITU-709.icc" and into b as "sRGB Profile.icc", and is
  // expected as "Rec.709" and "sRGB": the listed name comes from the file name, not from the
  // profile's contents.
  copy("compact_sRGB-v4.icc", a / "ITU-709.icc");
  copy("compact_DisplayP3-v4.icc", a / "sRGB Profile.icc");
  copy("compact_AdobeCompat-v4.icc", a / "AdobeRGB1998.ICC");
  copy("lcms2_ibm-t61.icc", a / "Zeta.icm");
  copy("iccfree_sRGB.icc", a / "zeta.icc");
  // The next four have the right extension but are expected to be missing from the list, so the
  // contents must be checked as well as the name.
  copy("compact_sGrey-v4.icc", a / "grey.icc");
  copy("texlive_FOGRA39L_coated.icc", a / "cmyk.icc");
  copy("colord_Crayons.icc", a / "named.icc");
  copy("iccfree_CineLogCurve.icc", a / "abstract.icc");
  // The reverse case: good contents under a wrong extension, then a good profile one folder down,
  // which shows that subfolders are not searched.
  copy("compact_sRGB-v4.icc", a / "notes.txt");
  copy("compact_sRGB-v4.icc", a / "nested" / "deep.icc");
  // An ICC header keeps its colour space in bytes 16 to 19, so 19 bytes end one short of it. Such
  // a file must be skipped without reading past its end.
  write_file(a / "tiny.icc", read_file(fixture("icc/compact_sRGB-v4.icc")).substr(0, 19));
  // A folder whose name ends in .icc must not be taken for a profile.
  fs::create_directories(a / "folder.icc");
  copy("compact_sRGB-v4.icc", b / "sRGB Profile.icc");
  copy("compact_ProPhoto-v4.icc", b / "ACESCG Linear.icm");

  // The missing folder stands between the two real ones, so the test also shows that it does not
  // stop b from being listed.
  const std::vector<IccProfile> listed =
      list_icc_profiles({a.string(), (dir_ / "missing").string(), b.string()});
  std::vector<std::pair<std::string, fs::path>> got;
  for (const IccProfile& p : listed) got.emplace_back(p.name, p.path);
  // Equal display names are both kept, in the order the folders were given: a's sRGB comes before
  // b's. "Zeta" before "zeta" fixes the order of names that differ only in case.
  const std::vector<std::pair<std::string, fs::path>> expected = {
      {"sRGB", a / "sRGB Profile.icc"}, {"sRGB", b / "sRGB Profile.icc"},  {"Rec.709", a / "ITU-709.icc"},
      {"ACEScg", b / "ACESCG Linear.icm"}, {"Adobe RGB", a / "AdobeRGB1998.ICC"}, {"Zeta", a / "Zeta.icm"},
      {"zeta", a / "zeta.icc"}};
  EXPECT_EQ(got, expected);
}

TEST_F(ProfileList, BundledProfilesAreListedUnderTheirDisplayNames) {
  std::vector<std::string> names;
  for (const IccProfile& p : list_icc_profiles({kBundled.string()})) {
    names.push_back(p.name);
    EXPECT_EQ(fs::path(p.path).parent_path(), kBundled);
  }
  const std::vector<std::string> expected = {"sRGB",       "Rec.709",     "ACEScg",          "Adobe RGB", "DCI-P3",
                                             "Display P3", "Generic RGB", "ProPhoto (ROMM)", "Rec.2020"};
  EXPECT_EQ(names, expected);
  // With no argument the default folders are listed. The bundled sRGB must come first even if the
  // machine has other profiles installed.
  const std::vector<IccProfile> installed = list_icc_profiles();
  // Must stop the test here if the list is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(installed.front().path, (kBundled / "sRGB Profile.icc").string());
}

TEST(ProfileCommand, AnswersThroughTheBridge) {
  const std::vector<json> lines = run_bridge({R"({"id":1,"cmd":"list_icc_profiles"})"});
  const json answer = answer_for(lines, 1);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"][0].dump(), json({{"name", "sRGB"}, {"path", (kBundled / "sRGB Profile.icc").string()}}).dump());
  EXPECT_EQ(answer["ok"][1]["name"], "Rec.709");
}

// A gibibyte (sparse, so it costs nothing to make) that begins as an RGB profile does is no profile:
// it is passed over by its size, unread, while a real profile beside it is listed.
TEST(ProfileCommand, AGibibyteFileIsNoProfile) {
  TempDir home;
  const fs::path folder = home / ".local/share/icc";
  fs::create_directories(folder);
  const std::string profile = read_file(fixture("icc/compact_sRGB-v4.icc"));
  write_file(folder / "Mine.icc", profile);
  write_file(folder / "Huge.icc", profile);
  // Growing the file leaves its first bytes as they were and fills the rest with zeros, so size is
  // the only difference between Huge.icc and Mine.icc.
  fs::resize_file(folder / "Huge.icc", std::uint64_t{1} << 30);

  BridgeSession bridge({"HOME=" + home.path().string()});
  bridge.send(R"({"id":1,"cmd":"list_icc_profiles"})");
  // Lines without an id yield null here, which does not equal 1, so other output is passed over
  // until the answer arrives.
  const json answer = bridge.read_until([](const json& line) { return line.value("id", json()) == 1; },
                                        std::chrono::seconds(60));
  ASSERT_TRUE(answer.contains("ok")) << answer;
  std::vector<std::string> from_home;
  for (const json& listed : answer["ok"]) {
    // The answer also holds profiles from other folders, so only those from the temporary home are
    // compared.
    if (fs::path(listed["path"].get<std::string>()).parent_path() == folder) from_home.push_back(listed["name"]);
  }
  EXPECT_EQ(from_home, std::vector<std::string>{"Mine"});
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory alone is larger
  // The limit is 102400 KiB, a tenth of the big file, so reading that file whole would exceed it.
  // The peak is taken while the bridge is still running, before its input is closed.
  EXPECT_LT(peak_resident_kib(bridge.pid()), 100u * 1024) << "KiB at the peak";
#endif
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(std::chrono::seconds(30)), 0);
}

// ---- the bundled profiles are what their names promise ----

struct LcmsProfile {
  // Takes ownership of the handle, which may be null so that a caller can test whether opening
  // worked.
  explicit LcmsProfile(cmsHPROFILE h) : handle(h) {}
  ~LcmsProfile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
  // A copy would close the same handle a second time.
  LcmsProfile(const LcmsProfile&) = delete;
  LcmsProfile& operator=(const LcmsProfile&) = delete;
  cmsHPROFILE handle;
};

// The largest difference, in 8-bit steps, when a grid of colours goes from one profile to the other.
double largest_difference(cmsHPROFILE from, cmsHPROFILE to) {
  cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  double largest = 0;
  // Steps of 17 give 16 levels from 0 to 255 with both ends included, so 4096 colours are tried.
  for (int r = 0; r <= 255; r += 17) {
    for (int g = 0; g <= 255; g += 17) {
      for (int b = 0; b <= 255; b += 17) {
        // Multiplying by 257 maps 0..255 exactly onto 0..65535. Dividing by 257 below turns a
        // difference back into 8-bit steps, so 128 counts as about 0.5.
        const cmsUInt16Number in[3] = {static_cast<cmsUInt16Number>(r * 257), static_cast<cmsUInt16Number>(g * 257),
                                       static_cast<cmsUInt16Number>(b * 257)};
        cmsUInt16Number out[3];
        cmsDoTransform(transform, in, out, 1);
        for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(out[i] - in[i]) / 257.0);
      }
    }
  }
  cmsDeleteTransform(transform);
  return largest;
}

// The luminance of mid grey (0.5 in every channel): the profile's transfer curve at 0.5.
double mid_grey_luminance(cmsHPROFILE profile) {
  LcmsProfile xyz(cmsCreateXYZProfile());
  // Doubles on both sides avoid rounding to integer steps. White has Y = 1, so the Y of an
  // equal-channel grey is the curve's value itself.
  cmsHTRANSFORM transform =
      cmsCreateTransform(profile, TYPE_RGB_DBL, xyz.handle, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  const double in[3] = {0.5, 0.5, 0.5};
  cmsCIEXYZ out{};
  cmsDoTransform(transform, in, &out, 1);
  cmsDeleteTransform(transform);
  return out.Y;
}

// The reference is a fixture file name, the word "builtin" for the sRGB profile lcms2 makes
// itself, or empty for no comparison.
struct BundledCase {
  std::string file;
  std::string description;
  double mid_grey;
  std::string reference;  // an independent profile of the same space, or empty
};

TEST(BundledProfiles, MatchTheirColourSpaces) {
  // 0.5 lies above the linear toe of both curves, so the power part alone applies: about 0.260 for
  // BT.709 and 0.214 for sRGB, far enough apart for the 0.002 tolerance to tell them from each
  // other.
  const double bt709 = std::pow((0.5 + 0.099) / 1.099, 1 / 0.45);
  const double srgb = std::pow((0.5 + 0.055) / 1.055, 2.4);
  const std::vector<BundledCase> cases = {
      {"sRGB Profile.icc", "sRGB IEC61966-2.1", srgb, "builtin"},
      {"Display P3.icc", "Display P3", srgb, "compact_DisplayP3-v4.icc"},
      {"ITU-709.icc", "ITU-R BT.709", bt709, ""},
      {"ITU-2020.icc", "ITU-R BT.2020", bt709, "compact_Rec2020-v4.icc"},
      {"AdobeRGB1998.icc", "Adobe RGB (1998)", std::pow(0.5, 563.0 / 256), "compact_AdobeCompat-v4.icc"},
      {"ROMM RGB.icc", "ROMM RGB (ProPhoto)", std::pow(0.5, 1.8), "compact_ProPhoto-v4.icc"},
      {"ACESCG Linear.icc", "ACEScg Linear (AP1)", 0.5, ""},
      {"Generic RGB Profile.icc", "Generic RGB Profile", std::pow(0.5, 1.8), ""},
      {"DCI(P3) RGB.icc", "DCI(P3) RGB", std::pow(0.5, 2.6), ""},
  };
  for (const BundledCase& c : cases) {
    SCOPED_TRACE(c.file);
    const LcmsProfile profile(cmsOpenProfileFromFile((kBundled / c.file).c_str(), "r"));
    // A failure here ends the whole test, so the remaining cases are not checked.
    ASSERT_NE(profile.handle, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile.handle), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile.handle), cmsSigDisplayClass);
    char description[256] = {};
    cmsGetProfileInfoASCII(profile.handle, cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_EQ(std::string(description), c.description);
    EXPECT_NEAR(mid_grey_luminance(profile.handle), c.mid_grey, 0.002);
    // Only the comparison is skipped; the checks above have already run for this case.
    if (c.reference.empty()) continue;
    const LcmsProfile reference(c.reference == "builtin"
                                    ? cmsCreate_sRGBProfile()
                                    : cmsOpenProfileFromFile(fixture("icc/" + c.reference).c_str(), "r"));
    // Well under one 8-bit step from an independently made profile of the same space.
    EXPECT_LT(largest_difference(profile.handle, reference.handle), 0.75);
  }
}

}  // namespace
}  // namespace klarvo
