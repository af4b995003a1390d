#pragma once
// ICC profiles as klarvo-sips needs them: the description it prints, and the colour space a
// profile file describes before it is attached to or matched into an image.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sips {

enum class ProfileSpace { kRgb, kGray, kCmyk, kOther };

struct ProfileFile {
  std::string bytes;
  ProfileSpace space = ProfileSpace::kOther;
};

// The profile's description (its "desc" tag), when lcms2 can read the profile and it has one.
std::optional<std::string> profile_description(std::string_view profile);

// The colour space a profile describes, when lcms2 can read it.
std::optional<ProfileSpace> profile_space(std::string_view profile);

// Reads and checks a profile file: it must be a profile lcms2 can open, of a device class that can
// describe an image's pixels (not a named-colour or abstract profile).
klarvo::Result<ProfileFile> read_profile_file(const std::string& path);

}  // namespace sips
