#pragma once
// The "strip" choice of the image job: the image tool's output is rewritten without its colour
// information. Everything else in the file is copied byte for byte, in order.
#include <optional>
#include <string>
#include <string_view>

namespace klarvo {

// A PNG without its cHRM, gAMA, iCCP and sRGB chunks; absent when `file` is not a PNG.
std::optional<std::string> strip_png_colour(std::string_view file);

// A JPEG without its APP2 "ICC_PROFILE" segments; absent when `file` is not a JPEG.
std::optional<std::string> strip_jpeg_colour(std::string_view file);

}  // namespace klarvo
