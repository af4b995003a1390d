#include "media/thumbnail.h"

#include <cstdio>
#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "files/path_parts.h"
#include "files/pending_output.h"
#include "media/ffprobe_query.h"
#include "media/media_kinds.h"
#include "media/thumbnail_cache.h"
#include "platform/system_calls.h"
#include "process/find_tool.h"
#include "process/probe_run.h"
#include "process/sips_run.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

std::string as_text(const fs::path& path) { return decode_utf8_lossy(path.native()); }

// A cache entry is served only when it holds something: an empty file is what an interrupted
// write left behind and is made again.
bool cached(const fs::path& thumbnail) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(thumbnail, error);
  return !error && size > 0;
}

// Makes the cache folder (a failure shows later as a tool that cannot write) and answers the
// thumbnail's place for `source`.
fs::path cache_entry_for(const fs::path& source, int size) {
  std::error_code ignored;
  fs::create_directories(thumbnail_cache_dir(), ignored);
  return thumbnail_path_for(source, size);
}

// `run` writes the thumbnail to the hidden name it is given; that file moves into the cache only
// when the tool succeeded and wrote something, so a half-written thumbnail is never served.
template <class Run>
std::optional<std::string> make_thumbnail(const fs::path& thumbnail, const Run& run) {
  Result<PendingOutput> pending = PendingOutput::create(thumbnail.native());
  if (!pending) return std::nullopt;
  const Result<ExitStatus, ProcessError> status = run(fs::path(pending.value().path()));
  if (!status || !status.value().success() || !cached(pending.value().path())) return std::nullopt;
  if (!pending.value().commit()) return std::nullopt;
  return as_text(thumbnail);
}

// The default keeps its old filter (160 wide) so that its cache entries stay what they were; any
// other size bounds the longer side, as the image tool's does.
std::string frame_scaling(int size) {
  if (size == kThumbnailSize) return "scale=160:-1";
  const std::string side = std::to_string(size);
  return "scale=" + side + ":" + side + ":force_original_aspect_ratio=decrease";
}

// ffmpeg's arguments from the scaling on; "-update 1" makes the image writer take the output name
// literally, so a "%" in the cache folder's path cannot send the file elsewhere.
std::vector<std::string> scaled_jpeg_output(const fs::path& thumbnail, int size) {
  return {"-frames:v", "1", "-vf", frame_scaling(size), "-q:v", "4", "-update", "1", thumbnail.native()};
}

}  // namespace

std::string thumbnail_seek_position(std::string_view ffprobe_output) {
  const std::optional<double> duration = parse_float(trim_ascii(decode_utf8_lossy(ffprobe_output)));
  if (!duration || !(*duration > 0)) return "1";
  const int size = std::snprintf(nullptr, 0, "%.2f", *duration / 2);
  std::string position(static_cast<std::size_t>(size), '\0');
  std::snprintf(position.data(), position.size() + 1, "%.2f", *duration / 2);
  return position;
}

bool valid_thumbnail_size(long long size) { return size >= kThumbnailSizeMin && size <= kThumbnailSizeMax; }

std::optional<std::string> extract_thumbnail(const fs::path& video, const Platform& platform, int size) {
  if (!may_read_as_file(video)) return std::nullopt;
  const fs::path thumbnail = cache_entry_for(video, size);
  if (cached(thumbnail)) return as_text(thumbnail);

  const std::optional<std::string> duration = ffprobe_value(video.native(), {.entry = "format=duration"}, platform);
  if (!duration) return std::nullopt;  // no duration in its output means position 1

  const std::vector<std::string> input = {tool_command("ffmpeg", platform), "-y", "-v", "error",
                                          "-ss", thumbnail_seek_position(*duration), "-i", video.native()};
  return make_thumbnail(thumbnail, [&](const fs::path& out) {
    std::vector<std::string> argv = input;
    for (std::string& arg : scaled_jpeg_output(out, size)) argv.push_back(std::move(arg));
    return run_inherit(argv, probe_run_options());
  });
}

std::optional<std::string> extract_image_thumbnail(const fs::path& image, const Platform& platform, int size) {
  if (!may_read_as_file(image)) return std::nullopt;
  const fs::path thumbnail = cache_entry_for(image, size);
  if (cached(thumbnail)) return as_text(thumbnail);
  return make_thumbnail(thumbnail, [&](const fs::path& out) {
    // A preview shows what a cut-short or damaged picture still gives; only a conversion refuses it.
    const auto run = run_sips({"-s", "format", "jpeg", "-Z", std::to_string(size), "--allowPartial", image.native(), "--out",
                               out.native()},
                              probe_run_options(), platform);
    if (!run) return Result<ExitStatus, ProcessError>::failure(run.error());
    return Result<ExitStatus, ProcessError>(run.value().status);
  });
}

std::optional<std::string> extract_png_seq_thumbnail(const PngSeqInfo& sequence, const Platform& platform,
                                                     int size) {
  const fs::path first = png_seq_first_frame_path(sequence);
  if (file_kind(first) != FileKind::kRegular) return std::nullopt;
  const fs::path thumbnail = cache_entry_for(first, size);
  if (cached(thumbnail)) return as_text(thumbnail);

  // A lone .png input goes to the pattern-aware image reader; "-pattern_type none" keeps a "%" in
  // the frame's path from being read as a frame-number pattern.
  const std::vector<std::string> input = {tool_command("ffmpeg", platform), "-y", "-v", "error", "-f", "image2",
                                          "-pattern_type", "none", "-i", first.native()};
  return make_thumbnail(thumbnail, [&](const fs::path& out) {
    std::vector<std::string> argv = input;
    for (std::string& arg : scaled_jpeg_output(out, size)) argv.push_back(std::move(arg));
    return run_inherit(argv, probe_run_options());
  });
}

std::optional<std::string> thumbnail_for(const fs::path& path, const Platform& platform, int size) {
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) {
    const std::optional<PngSeqInfo> sequence = detect_png_sequence(path);
    if (!sequence) return std::nullopt;
    return extract_png_seq_thumbnail(*sequence, platform, size);
  }
  const std::optional<std::string> extension = file_extension(decode_utf8_lossy(path.native()));
  if (extension && is_still_image_extension(*extension)) return extract_image_thumbnail(path, platform, size);
  return extract_thumbnail(path, platform, size);
}

}  // namespace klarvo
