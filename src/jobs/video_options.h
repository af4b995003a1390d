#pragma once
// The options the page sends with every video request: encoding choices of the MP4 preset and
// the colour tags to write or convert to.
#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"

namespace klarvo {

struct ColorOverride {
  bool enabled = false;  // when false every other field is ignored
  std::optional<std::string> primaries;  // for -color_primaries
  std::optional<std::string> transfer;   // for -color_trc
  std::optional<std::string> matrix;     // for -colorspace
  std::optional<std::string> range;      // for -color_range; "tv"/"pc" also pick the rescale target
  bool rescale_pixels = false;           // convert pixel values to `range` (MP4 only)
  bool metadata_only = true;             // without rescaling: tag by stream copy
};

struct VideoOptions {
  std::uint32_t crf = 20;
  bool scale_half = false;
  bool include_audio = true;
  bool preserve_grain = false;
  ColorOverride color;
};

template <>
struct Record<ColorOverride> {
  static constexpr std::string_view name = "ColorOverride";
  static constexpr auto fields = std::tuple{
      optional("enabled", &ColorOverride::enabled),
      optional("primaries", &ColorOverride::primaries),
      optional("transfer", &ColorOverride::transfer),
      optional("matrix", &ColorOverride::matrix),
      optional("range", &ColorOverride::range),
      optional("rescale_pixels", &ColorOverride::rescale_pixels),
      optional("metadata_only", &ColorOverride::metadata_only),
  };
};

template <>
struct Record<VideoOptions> {
  static constexpr std::string_view name = "VideoOptions";
  static constexpr auto fields = std::tuple{
      optional("crf", &VideoOptions::crf),
      optional("scale_half", &VideoOptions::scale_half),
      optional("include_audio", &VideoOptions::include_audio),
      optional("preserve_grain", &VideoOptions::preserve_grain),
      optional("color", &VideoOptions::color),
  };
};

}  // namespace klarvo
