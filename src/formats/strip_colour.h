#pragma once
// The "strip" choice of the image job: the image tool's output is rewritten without its colour
// information. Everything else in the file is kept byte for byte, in order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klarvo {

// The stripped file as the pieces of the original it is made of, in order: views into `file`,
// with neighbouring pieces joined, so the rewrite needs no second buffer.
using FilePieces = std::vector<std::string_view>;

// A PNG without its cHRM, gAMA, iCCP and sRGB chunks; absent when `file` is not a PNG.
std::optional<FilePieces> png_without_colour(std::string_view file);

// A JPEG without its APP2 "ICC_PROFILE" segments; absent when `file` is not a JPEG.
std::optional<FilePieces> jpeg_without_colour(std::string_view file);

// The same, joined into one string.
std::optional<std::string> strip_png_colour(std::string_view file);
std::optional<std::string> strip_jpeg_colour(std::string_view file);

}  // namespace klarvo
