#pragma once
// ICC profiles made with lcms2 that writers stumble over. Both describe RGB with the red and green
// primaries swapped, so that colours read through them differ sharply from sRGB.
#include <lcms2.h>

#include <string>

namespace klarvo::testing {

inline std::string swapped_primaries_profile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Swapped RGB");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsMLUfree(description);
  cmsFreeToneCurve(gamma);
  cmsCloseProfile(profile);
  return bytes;
}

// The header's PCS illuminant (bytes 68 to 79) set to D65, as some tools write it; libpng refuses it.
inline std::string d65_header_profile() {
  std::string bytes = swapped_primaries_profile();
  bytes.replace(68, 12, std::string("\x00\x00\xF3\x54\x00\x01\x00\x00\x00\x01\x16\xC9", 12));
  return bytes;
}

// The header's rendering intent (bytes 64 to 67) set to 7, which names no intent; libpng refuses it.
inline std::string bad_intent_profile() {
  std::string bytes = swapped_primaries_profile();
  bytes.replace(64, 4, std::string("\x00\x00\x00\x07", 4));
  return bytes;
}

}  // namespace klarvo::testing
