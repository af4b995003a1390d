// make-profiles FOLDER: writes klarvo's bundled RGB profiles, made with lcms2, under the file names
// that klarvo's profile list shows by their familiar names. Run by the build.
#include <lcms2.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds one matrix RGB ICC profile for each row of a fixed table and saves it in the folder named
// on the command line. main walks the table, make_profile turns a row's white point, primaries and
// curve into an open lcms2 handle with its texts and ID set, and main saves and closes that
// handle. The first row that fails ends the run with status 1, and files already saved stay in the
// folder.
struct Chromaticity {
  double x, y;
};

// A transfer curve as an ICC parametric curve: its type and parameters.
struct Curve {
  // lcms2's numbering, one above the ICC function type. Type 1 is X^g; type 4 is (aX + b)^g from d
  // upwards and cX below it. With kSrgbCurve, 0.5 gives (0.4739 + 0.0521)^2.4, about 0.214.
  int type;
  // In the order g, a, b, c, d. lcms2 gets a bare pointer and reads as many values as the type
  // needs, one for type 1 and five for type 4, so a shorter list would be read past its end.
  std::vector<double> parameters;
};

struct ColourSpace {
  const char* file_name;
  const char* description;
  Chromaticity white;
  std::array<Chromaticity, 3> primaries;  // red, green, blue
  Curve curve;
};

const Chromaticity kD65{0.3127, 0.3290};
const Chromaticity kD50{0.3457, 0.3585};

// IEC 61966-2-1: linear below 0.04045, then a 2.4 power.
const Curve kSrgbCurve{4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}};
// ITU-R BT.709 and BT.2020 (10-bit): the inverse of the camera curve.
const Curve kBt709Curve{4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}};
// ROMM RGB: linear below 1/32 (16 × 0.001953), then a 1.8 power.
const Curve kRommCurve{4, {1.8, 1, 0, 1.0 / 16, 1.0 / 32}};

Curve gamma(double g) { return {1, {g}}; }

const std::vector<ColourSpace>& profiles() {
  static const std::vector<ColourSpace> spaces = {
      {"sRGB Profile.icc", "sRGB IEC61966-2.1", kD65, {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}}, kSrgbCurve},
      {"Display P3.icc", "Display P3", kD65, {{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}}, kSrgbCurve},
      {"ITU-709.icc", "ITU-R BT.709", kD65, {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}}, kBt709Curve},
      {"ITU-2020.icc", "ITU-R BT.2020", kD65, {{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}}, kBt709Curve},
      {"AdobeRGB1998.icc", "Adobe RGB (1998)", kD65, {{{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}}, gamma(563.0 / 256)},
      {"ROMM RGB.icc", "ROMM RGB (ProPhoto)", kD50, {{{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}}},
       kRommCurve},
      {"ACESCG Linear.icc", "ACEScg Linear (AP1)", {0.32168, 0.33767},
       {{{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}}}, gamma(1.0)},
      {"Generic RGB Profile.icc", "Generic RGB Profile", kD65, {{{0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}}},
       gamma(1.8)},
      {"DCI(P3) RGB.icc", "DCI(P3) RGB", {0.314, 0.351}, {{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}},
       gamma(2.6)},
  };
  return spaces;
}

// Writing the tag copies the text object, so it is freed here whether or not the write succeeded.
bool write_text_tag(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  const bool ok = mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
  cmsMLUfree(mlu);
  return ok;
}

cmsHPROFILE make_profile(const ColourSpace& space) {
  const cmsCIExyY white{space.white.x, space.white.y, 1.0};
  const cmsCIExyYTRIPLE primaries{{space.primaries[0].x, space.primaries[0].y, 1.0},
                                  {space.primaries[1].x, space.primaries[1].y, 1.0},
                                  {space.primaries[2].x, space.primaries[2].y, 1.0}};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, space.curve.type, space.curve.parameters.data());
  if (curve == nullptr) return nullptr;
  // All three channels share one curve; the profile keeps its own copy, so a single free after
  // creation is enough.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (profile == nullptr) return nullptr;
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
  // The ID is an MD5 of the profile's contents, so it is computed last, after both texts have
  // replaced lcms2's defaults.
  if (!write_text_tag(profile, cmsSigProfileDescriptionTag, space.description) ||
      !write_text_tag(profile, cmsSigCopyrightTag, "No copyright, use freely") || !cmsMD5computeID(profile)) {
    cmsCloseProfile(profile);
    return nullptr;
  }
  return profile;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-profiles FOLDER\n");
    return 2;
  }
  for (const ColourSpace& space : profiles()) {
    const std::string path = std::string(argv[1]) + "/" + space.file_name;
    cmsHPROFILE profile = make_profile(space);
    // A null profile skips the save, so a failed build and a failed write both end in the message
    // below.
    const bool saved = profile != nullptr && cmsSaveProfileToFile(profile, path.c_str());
    if (profile != nullptr) cmsCloseProfile(profile);
    if (!saved) {
      std::fprintf(stderr, "make-profiles: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
