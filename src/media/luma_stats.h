#pragma once
// A video's luma range from a sample of its frames: every 30th frame, at most 60 of them, measured
// by ffmpeg's signalstats filter through ffprobe.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.h"
#include "platform/platform.h"

namespace klarvo {

struct LumaStats {
  std::uint32_t y_min = 0;  // lowest per-frame minimum
  std::uint32_t y_max = 0;  // highest per-frame maximum
  double y_avg = 0;         // mean of the per-frame averages
  std::string range_guess;  // "full", "limited" or "borderline"
};

template <>
struct Record<LumaStats> {
  static constexpr std::string_view name = "LumaStats";
  static constexpr auto fields =
      std::tuple{field("y_min", &LumaStats::y_min), field("y_max", &LumaStats::y_max),
                 field("y_avg", &LumaStats::y_avg), field("range_guess", &LumaStats::range_guess)};
};

// Nothing when ffprobe cannot be started, fails, outlives the probe time limit, or measures no frame;
// nothing, without ffprobe, for a folder, pipe or device, and for a still image (media_kinds.h).
std::optional<LumaStats> probe_luma_stats(const std::filesystem::path& video,
                                          const Platform& platform = default_platform());

// The ffprobe run that measures `video`: its argument vector, program first.
std::vector<std::string> luma_probe_command(const std::filesystem::path& video,
                                            const Platform& platform = default_platform());

// The lavfi graph that reads `video` once and measures every 30th frame; the path is escaped for
// both levels of the filter-graph syntax, so every file name is taken literally.
std::string luma_filter_description(const std::filesystem::path& video);

// The statistics in ffprobe's "TAG:lavfi.signalstats.Y...=" lines; nothing without an average.
std::optional<LumaStats> luma_stats_from_output(std::string_view output);

// "full" for min <= 4 and max >= 250, else "limited" for min >= 14 and max <= 240, else "borderline".
std::string guess_luma_range(std::uint32_t y_min, std::uint32_t y_max);

}  // namespace klarvo
