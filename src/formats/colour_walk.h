#pragma once
// The image probe tests two of the image tool's answers against the file's own bytes: whether a
// PNG or JPEG carries any colour information at all, and whether a PNG declares transparency.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace klarvo {

enum class ColourInfo {
  kNotApplicable,  // not a PNG (or JPEG) by its signature: the tool's answer stands
  kAbsent,
  kPresent,
};

// PNG: a cHRM, gAMA, iCCP or sRGB chunk before IEND.
ColourInfo png_colour_info(std::string_view file);

// JPEG: an APP2 "ICC_PROFILE" segment before the start of scan.
ColourInfo jpeg_colour_info(std::string_view file);

// Where jpeg_colour_info's walk over `prefix` ends: four bytes past the start of the scan or past
// the first byte that is no marker. Nothing when the prefix runs out first: the walk needs more of
// the file.
std::optional<std::size_t> jpeg_walk_end(std::string_view prefix);

// PNG: colour type 4 or 6 in the header, or a tRNS chunk before IEND.
bool png_declares_transparency(std::string_view file);

// Shared by the walks here and by the strip rewrite.
bool has_png_signature(std::string_view file);
bool has_jpeg_signature(std::string_view file);
bool is_icc_app2_payload(std::string_view payload);
bool is_png_colour_chunk(std::string_view type);
std::uint32_t read_be32(std::string_view bytes, std::size_t at);
std::uint16_t read_be16(std::string_view bytes, std::size_t at);

}  // namespace klarvo
