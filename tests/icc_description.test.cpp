// The description the image job reads from a profile file must be the one the image tool prints for
// an image carrying that profile: on the fixtures, on klarvo's bundled profiles, and on localised
// and non-ASCII descriptions made here with lcms2.
#include "formats/icc_description.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include "base/utf8.h"
#include "platform/platform.h"
#include "process/process.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

std::string saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// An sRGB profile of ICC `version` whose description holds `entries` (language, country, text).
std::string described(double version, const std::vector<std::tuple<const char*, const char*, std::wstring>>& entries) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsSetProfileVersion(profile, version);
  cmsMLU* text = cmsMLUalloc(nullptr, static_cast<cmsUInt32Number>(entries.size()));
  for (const auto& [language, country, value] : entries) cmsMLUsetWide(text, language, country, value.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  return saved(profile);
}

// lcms2 cuts a character beyond U+FFFF to 16 bits when it writes one, so the pair (U+1F308) is
// put in by hand, in place of "XY".
std::string with_surrogate_pair(std::string profile) {
  const std::size_t at = profile.find(std::string("\0X\0Y", 4));
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) profile.replace(at, 4, "\xD8\x3C\xDF\x08");
  return profile;
}

// What klarvo-sips prints as the profile of an image carrying `profile`.
std::string tool_description(const std::string& profile) {
  const TempDir dir;
  write_file(dir / "p.icc", profile);
  write_file(dir / "one.ppm", std::string("P6\n1 1\n255\n\x10\x20\x30", 14));
  const std::string tool = default_platform().sips_program;
  EXPECT_TRUE(run_capture({tool, "-s", "format", "tiff", "--embedProfile", (dir / "p.icc").string(),
                           (dir / "one.ppm").string(), "--out", (dir / "t.tiff").string()})
                  .value().status.success());
  const std::string out = run_capture({tool, "-g", "profile", (dir / "t.tiff").string()}).value().out;
  const std::size_t at = out.find("  profile: ");
  if (at == std::string::npos) return "<none>";
  return std::string(trim_ascii(out.substr(at + 11, out.find('\n', at) - at - 11)));
}

TEST(IccDescription, FixturesAsMeasured) {
  const json facts = json::parse(read_file(fixture("facts.json")));
  for (const auto& [name, fact] : facts.at("icc").items()) {
    SCOPED_TRACE(name);
    const std::optional<std::string> found = icc_description(read_file(fixture("icc/" + name)));
    if (name == "lcms2_toosmall.icc") {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, fact.at("desc").get<std::string>());
    }
  }
}

TEST(IccDescription, BundledProfilesAsTheToolPrintsThem) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KLARVO_TEST_DATA_DIR) / "icc")) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = read_file(entry.path());
    EXPECT_EQ(icc_description(bytes).value_or("<none>"), tool_description(bytes));
    ++checked;
  }
  EXPECT_EQ(checked, 9);
}

TEST(IccDescription, LocalisedAndUnusualTextAsTheToolPrintsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {described(4.3, {{"fr", "FR", L"Profil"}, {"en", "GB", L"Colour"}, {"en", "US", L"Color"}}), "Color"},
      {described(4.3, {{"de", "DE", L"Farbe"}, {"en", "GB", L"Colour"}}), "Colour"},
      {described(4.3, {{"de", "DE", L"Farbe \u00e4 \u20ac"}}), "Farbe \u00e4 \u20ac"},
      {with_surrogate_pair(described(4.3, {{"en", "US", L"Rainbow XY"}})), "Rainbow \U0001F308"},
      {described(4.3, {{"en", "US", L"  two\nlines "}}), "two lines"},
      {described(2.1, {{"en", "US", L"Caf\u00e9 RGB"}}), "Caf\uFFFD RGB"},
  };
  for (const auto& [profile, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(icc_description(profile), expected);
    EXPECT_EQ(tool_description(profile), expected);
  }
}

TEST(IccDescription, DamagedOrMissingGivesNothing) {
  const std::string good = described(4.3, {{"en", "US", L"Good"}});
  EXPECT_EQ(icc_description(good), "Good");
  EXPECT_EQ(icc_description(good.substr(0, 140)), std::nullopt);
  EXPECT_EQ(icc_description(""), std::nullopt);
  EXPECT_EQ(icc_description(std::string(200, '\0')), std::nullopt);
  EXPECT_EQ(icc_description(described(4.3, {{"en", "US", L"   "}})), std::nullopt);
}

}  // namespace
}  // namespace klarvo
