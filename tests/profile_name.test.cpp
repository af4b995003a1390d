// The short token a profile gives an output name.
#include "jobs/profile_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace klarvo {
namespace {

TEST(ProfileShortName, DisplayNameWithoutSpacesParenthesesAndDots) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/icc/Display P3.icc", "DisplayP3"},
      {"/Library/Profiles/Display P3.icc", "DisplayP3"},
      {"/icc/ROMM RGB.icc", "ProPhotoROMM"},
      {"ROMM RGB.icc", "ProPhotoROMM"},
      {"/icc/ITU-709.icc", "Rec709"},
      {"/icc/ITU-2020.icc", "Rec2020"},
      {"/x/ITU-2020", "Rec2020"},
      {"/icc/DCI(P3) RGB.icc", "DCI-P3"},
      {"/icc/sRGB Profile.icc", "sRGB"},
      {"/icc/Generic RGB Profile.icc", "GenericRGB"},
      {"/icc/AdobeRGB1998.icc", "AdobeRGB"},
      {"/icc/ACESCG Linear.icm", "ACEScg"},
      {"/icc/My Profile (2).icc", "MyProfile2"},
      {"/icc/v1.2 custom.icc", "v12custom"},
      {"/x/v1.2 final.icm", "v12final"},
      {"/p/ITU-709.ICM", "Rec709"},
      {"/p/Display P3.ICC", "DisplayP3"},
      {"/p/srgb profile.icc", "srgbprofile"},  // the table's names are matched as they are spelt
      {"/home/u/.local/share/icc/My Print (new).icm", "MyPrintnew"},
      {"/icc/Display P3 .icc", "DisplayP3"},  // not in the table, only cleaned
      {"/icc/", "icc"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, token] : cases) EXPECT_EQ(profile_short_name(path), token) << path;
}

}  // namespace
}  // namespace klarvo
