#pragma once
// Which kinds of streams a media file holds and how long it lasts, from one ffprobe run: what a
// job needs to know of its source before ffmpeg starts and of its output before calling it done.
#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"
#include "base/result.h"
#include "platform/platform.h"
#include "process/process.h"

namespace klarvo {

struct MediaStreams {
  bool video = false;
  bool audio = false;
  std::optional<double> duration;        // the container's, in seconds
  std::optional<double> video_duration;  // the first video stream's, where the container says
  std::optional<double> audio_duration;  // the first audio stream's, where the container says
  std::optional<std::uint32_t> width;    // the first video stream's picture
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> frame_count;  // the first video stream's, where the container says
};

struct MediaProbeFailure {
  enum class Kind { kNotRun, kUnreadable, kStopped };
  Kind kind = Kind::kUnreadable;
  std::string text;  // why ffprobe could not run, or what it wrote on standard error
};

// ffprobe's "-show_entries stream=...:format=duration -of json" output. Pure.
MediaStreams media_streams_from_json(const json& document);

// Unreadable: ffprobe ran and could not open the file (or found no stream in it). Reads the file
// afresh, as the check of a finished output must.
Result<MediaStreams, MediaProbeFailure> probe_media_streams(const std::string& path, RunOptions options = {},
                                                            const Platform& platform = default_platform());

// The same answer for a source, kept while the file stays as it was: a file probed when it was
// dropped is not probed again when its job starts.
Result<MediaStreams, MediaProbeFailure> probe_source_streams(const std::string& path, RunOptions options = {},
                                                             const Platform& platform = default_platform());

}  // namespace klarvo
