#pragma once
#include <string>
#include <string_view>

namespace klarvo {

// The token an output name gets for a profile: the display name of the profile file's stem without
// spaces, parentheses and dots ("Display P3.icc" → "DisplayP3", "DCI(P3) RGB.icc" → "DCI-P3").
std::string profile_short_name(std::string_view profile_path);

}  // namespace klarvo
