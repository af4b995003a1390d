#pragma once
// What a still image is: format, size, bit depth, alpha and embedded profile, from the image
// tool's answer, checked against the file's own bytes for PNG and JPEG.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"
#include "platform/platform.h"

namespace klarvo {

struct ImageInfo {
  std::optional<std::string> format;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> profile;
  std::optional<std::string> bit_depth;
  bool has_alpha = false;
};

template <>
struct Record<ImageInfo> {
  static constexpr std::string_view name = "ImageInfo";
  static constexpr auto fields = std::tuple{
      field("format", &ImageInfo::format),   field("width", &ImageInfo::width),
      field("height", &ImageInfo::height),   field("profile", &ImageInfo::profile),
      field("bit_depth", &ImageInfo::bit_depth), field("has_alpha", &ImageInfo::has_alpha)};
};

// Reads the image tool's `-g all` answer: "key: value" lines, later keys replacing earlier ones.
ImageInfo parse_image_properties(std::string_view output);

// Never fails: what cannot be learned stays absent (has_alpha false).
ImageInfo probe_image_info(const std::string& path, const Platform& platform = default_platform());

// The bytes the picture decodes to, width × height × samples per pixel × bytes per sample, from the
// image tool's `-g all` answer; absent unless the answer gives all four.
std::optional<std::uint64_t> decoded_size(std::string_view output);

// What the image job learns from one run of the tool: the record above and the decoded size.
struct ProbedImage {
  ImageInfo info;
  std::optional<std::uint64_t> decoded_bytes;
};
ProbedImage probe_image(const std::string& path, const Platform& platform = default_platform());

}  // namespace klarvo
