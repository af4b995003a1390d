#include "media/luma_stats.h"

#include <algorithm>
#include <limits>

#include "base/numbers.h"
#include "base/utf8.h"
#include "media/media_kinds.h"
#include "platform/system_calls.h"
#include "process/find_tool.h"
#include "process/probe_run.h"

namespace klarvo {
namespace {

// A backslash before each character that `specials` names, and before white space, which the
// parser would otherwise trim at the ends of a value.
std::string backslash_escape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (specials.find(c) != std::string_view::npos || c == ' ' || c == '\t' || c == '\n' || c == '\r') out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned(text);
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::string luma_filter_description(const std::filesystem::path& video) {
  // First level: the value of the movie source's first option, where ":" separates options and
  // "=" after a key-like start would make the path an option name. Second level: the graph, where
  // "[", "]", "," and ";" end the filter's arguments. Both levels unquote "'" and unescape "\".
  const std::string option_value = backslash_escape(decode_utf8_lossy(video.native()), "\\':=");
  // "loop=1" reads the file once; 0 would loop it without end and measure a short clip again and again.
  return "movie=" + backslash_escape(option_value, "\\'[],;") + ":loop=1,select=not(mod(n\\,30)),signalstats";
}

std::string guess_luma_range(std::uint32_t y_min, std::uint32_t y_max) {
  if (y_min <= 4 && y_max >= 250) return "full";
  if (y_min >= 14 && y_max <= 240) return "limited";
  return "borderline";
}

std::optional<LumaStats> luma_stats_from_output(std::string_view output) {
  constexpr std::string_view kMin = "TAG:lavfi.signalstats.YMIN=";
  constexpr std::string_view kMax = "TAG:lavfi.signalstats.YMAX=";
  constexpr std::string_view kAvg = "TAG:lavfi.signalstats.YAVG=";
  std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t high = 0;
  double sum = 0;
  std::size_t averages = 0;

  const std::string text = decode_utf8_lossy(output);
  for (std::string_view line : split_lines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);

    if (line.starts_with(kMin)) {
      if (auto v = parse_u32(line.substr(kMin.size()))) low = std::min(low, *v);
    } else if (line.starts_with(kMax)) {
      if (auto v = parse_u32(line.substr(kMax.size()))) high = std::max(high, *v);
    } else if (line.starts_with(kAvg)) {
      if (auto v = parse_float(line.substr(kAvg.size()))) {
        sum += *v;
        ++averages;
      }
    }
  }
  if (averages == 0) return std::nullopt;
  return LumaStats{low, high, sum / static_cast<double>(averages), guess_luma_range(low, high)};
}

std::vector<std::string> luma_probe_command(const std::filesystem::path& video, const Platform& platform) {
  // "%+#60": ffprobe stops after 60 frames of the filter's output.
  return {tool_command("ffprobe", platform), "-v", "error", "-f", "lavfi", "-i", luma_filter_description(video),
          "-show_entries", "frame_tags=lavfi.signalstats.YMIN,lavfi.signalstats.YMAX,lavfi.signalstats.YAVG",
          "-of", "default=nw=1", "-read_intervals", "%+#60"};
}

std::optional<LumaStats> probe_luma_stats(const std::filesystem::path& video, const Platform& platform) {
  if (!may_read_as_file(video) || is_still_image_file(video.string())) return std::nullopt;
  const auto run = run_capture(luma_probe_command(video, platform), probe_run_options());
  if (!run || !run.value().status.success()) return std::nullopt;
  return luma_stats_from_output(run.value().out);
}

}  // namespace klarvo
