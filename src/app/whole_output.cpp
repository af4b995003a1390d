#include "app/whole_output.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/path_argument.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "jobs/image_job.h"
#include "jobs/output_check.h"
#include "media/image_probe.h"
#include "media/media_reader.h"
#include "media/media_streams.h"
#include "platform/system_calls.h"
#include "process/find_tool.h"
#include "process/probe_run.h"
#include "process/sips_run.h"

namespace klarvo {
namespace {

// How far before the end the last packets are read, and how much of the end they may leave out
// (a frame or an audio packet at the end never counts).
constexpr double kTailSeconds = 2.0;
constexpr double kEndTolerance = 0.25;

std::optional<MediaStreams> output_streams(const std::string& output, const Platform& platform) {
  if (std::optional<MediaStreams> read = read_media_streams(output, nullptr, platform)) return read;
  const auto probed = probe_media_streams(output, probe_run_options(), platform);
  return probed ? std::optional<MediaStreams>(probed.value()) : std::nullopt;
}

// The end of the last packet ffprobe reads from the file's final seconds: a file cut short ends in
// a read error, or in no packet there at all.
bool data_reaches_the_end(const std::string& output, double duration, const Platform& platform) {
  char from[64];
  std::snprintf(from, sizeof from, "%.3f%%", std::max(0.0, duration - kTailSeconds));
  const auto run = run_capture({tool_command("ffprobe", platform), "-v", "error", "-read_intervals", from, "-show_entries",
                                "packet=pts_time,duration_time", "-of", "csv=p=0", output},
                               probe_run_options());
  if (!run || !run.value().status.success() || !trim_ascii(run.value().err).empty()) return false;
  double end = 0;
  std::istringstream lines(decode_utf8_lossy(run.value().out));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::optional<double> pts = parse_float(line.substr(0, comma));
    const std::optional<double> length = parse_float(line.substr(comma + 1));
    if (pts) end = std::max(end, *pts + length.value_or(0));
  }
  return end >= duration - kEndTolerance;
}

bool video_whole(const JobRequest& request, const Preset& preset, const std::string& output, const Platform& platform) {
  const VideoOptions options = request.video_options.value_or(VideoOptions{});
  std::optional<MediaStreams> source;
  if (preset.kind == PresetKind::kVideo) {
    if (const auto probed = probe_source_streams(request.path, probe_run_options(), platform)) source = probed.value();
  }
  const OutputPromise promise =
      preset.kind == PresetKind::kVideo ? video_output_promise(preset, options, source) : sequence_output_promise();
  const std::optional<MediaStreams> streams = output_streams(output, platform);
  if (!streams || output_shortfall(promise, *streams)) return false;
  return streams->duration && data_reaches_the_end(output, *streams->duration, platform);
}

// A still's header says nothing of the rest, so the image tool decodes it, as it decodes a source it
// converts, into a picture a few pixels wide that is thrown away; a still cut short it refuses.
bool decodes_whole(const std::string& output, const Platform& platform) {
  std::string folder = (std::filesystem::temp_directory_path() / "klarvo-check-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return false;
  const std::string picture = folder + "/check.png";
  const auto run = run_sips({"-s", "format", "png", "-Z", "16", output, "--out", picture}, probe_run_options(), platform);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run && run.value().status.success();
}

bool image_whole(const Preset& preset, const std::string& output, const Platform& platform) {
  const ImageInfo info = probe_image(output, platform).info;
  return info.format && *info.format == image_tool_format(preset) && decodes_whole(output, platform);
}

}  // namespace

bool output_is_whole(const JobRequest& received, const Platform& platform) {
  const std::optional<Preset> preset = find_preset(received.preset_id);
  const Result<std::string, Text> source = absolute_path_argument(received.path);
  if (!preset || !source) return false;
  JobRequest request = received;
  request.path = source.value();
  const std::string output = job_output_path(request, *preset);
  if (file_kind(output) != FileKind::kRegular) return false;
  return preset->kind == PresetKind::kImage ? image_whole(*preset, output, platform)
                                            : video_whole(request, *preset, output, platform);
}

}  // namespace klarvo
