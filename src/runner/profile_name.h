#pragma once
#include <string>
#include <string_view>

namespace klarvo {

// The token an image job puts into output names for an ICC profile file: the display name of the
// file's stem ("Display P3.icc" → "DisplayP3", "ITU-709.icc" → "Rec709") with every space, "(",
// ")" and "." removed.
std::string profile_short_name(std::string_view profile_path);

}  // namespace klarvo
