#pragma once
// The image part of a job request: what to do with the ICC profile, and the JPEG quality.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"

namespace klarvo {

struct ImageOptions {
  std::string icc_mode;                    // "", "assign", "convert" or "strip"
  std::optional<std::string> icc_profile;  // path of an ICC profile file
  std::string intent = "relative";         // rendering intent for "convert"
  std::uint8_t jpeg_quality = 95;          // above 100 acts as 100
};

// The quality the tool is asked for, and the one the output's name carries.
inline unsigned effective_jpeg_quality(const ImageOptions& options) {
  return std::min<unsigned>(options.jpeg_quality, 100);
}

template <>
struct Record<ImageOptions> {
  static constexpr std::string_view name = "ImageOptions";
  static constexpr auto fields = std::tuple{
      optional("icc_mode", &ImageOptions::icc_mode), optional("icc_profile", &ImageOptions::icc_profile),
      optional("intent", &ImageOptions::intent), optional("jpeg_quality", &ImageOptions::jpeg_quality)};
};

}  // namespace klarvo
