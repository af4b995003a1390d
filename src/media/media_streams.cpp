/*
 * Turns ffprobe's JSON into a MediaStreams record and runs ffprobe to get that JSON. The parser
 * accepts any document and leaves out what it cannot find, so it is the probe that decides whether
 * an answer is good enough: it needs at least one video or audio stream. The source variant puts a
 * process-wide cache in front of the same probe.
 */
#include "media/media_streams.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "media/probe_cache.h"
#include "process/find_tool.h"

namespace klarvo {
namespace {

// ffprobe writes durations as JSON strings, such as "12.480000", so a bare number is not accepted.
// The key is tested first because indexing a const json object with a missing key is undefined.
std::optional<double> seconds(const json& object, std::string_view key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return parse_float(object[key].get<std::string>());
}

// Unlike durations, width and height come as JSON numbers.
std::optional<std::uint32_t> size(const json& stream, std::string_view key) {
  if (!stream.contains(key) || !stream[key].is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(stream[key].get<std::uint64_t>());
}

void read_stream(const json& stream, MediaStreams& out) {
  if (!stream.is_object() || !stream.contains("codec_type")) return;
  const json& type = stream["codec_type"];
  // The first stream of each kind wins, even if it lacks a duration or size: with a 1920x1080
  // video followed by a 600x600 cover picture, the size stays 1920x1080.
  if (type == "video" && !out.video) {
    out.video = true;
    out.video_duration = seconds(stream, "duration");
    out.width = size(stream, "width");
    out.height = size(stream, "height");
    // The frame count is a string as well, "250" for instance; text that is no unsigned number
    // leaves it absent.
    if (stream.contains("nb_frames") && stream["nb_frames"].is_string()) {
      out.frame_count = parse_unsigned(stream["nb_frames"].get<std::string>());
    }
  } else if (type == "audio" && !out.audio) {
    out.audio = true;
    out.audio_duration = seconds(stream, "duration");
  }
}

}  // namespace

MediaStreams media_streams_from_json(const json& document) {
  MediaStreams out;
  // This also catches the discarded value that a failed parse yields.
  if (!document.is_object()) return out;
  if (document.contains("streams") && document["streams"].is_array()) {
    for (const json& stream : document["streams"]) read_stream(stream, out);
  }
  if (document.contains("format")) out.duration = seconds(document["format"], "duration");
  return out;
}

Result<MediaStreams, MediaProbeFailure> probe_media_streams(const std::string& path, RunOptions options,
                                                            const Platform& platform) {
  using Probed = Result<MediaStreams, MediaProbeFailure>;
  const auto run = run_capture({tool_command("ffprobe", platform), "-v", "error", "-show_entries",
                                "stream=codec_type,duration,width,height,nb_frames:format=duration", "-of", "json",
                                path},
                               options);
  if (!run) return Probed::failure({MediaProbeFailure::Kind::kNotRun, run.error().text});
  const Captured& captured = run.value();
  // Asked before success(), so that a run the user ended is reported as stopped and not as an
  // unreadable file.
  if (captured.status.stopped) return Probed::failure({MediaProbeFailure::Kind::kStopped, ""});
  const std::string err = std::string(trim_ascii(decode_utf8_lossy(captured.err)));
  if (!captured.status.success()) return Probed::failure({MediaProbeFailure::Kind::kUnreadable, err});
  // Malformed output does not throw: it gives a discarded value, which becomes an empty record and
  // so ends as kUnreadable below.
  const json document = json::parse(decode_utf8_lossy(captured.out), nullptr, /*allow_exceptions=*/false);
  const MediaStreams streams = media_streams_from_json(document);
  // A clean exit is not enough: a file holding only subtitles fails here, perhaps with an empty
  // text.
  if (!streams.video && !streams.audio) return Probed::failure({MediaProbeFailure::Kind::kUnreadable, err});
  return streams;
}

Result<MediaStreams, MediaProbeFailure> probe_source_streams(const std::string& path, RunOptions options,
                                                             const Platform& platform) {
  using Probed = Result<MediaStreams, MediaProbeFailure>;
  static ProbeCache<Probed> answers;
  // The tool's command and the path identify the answer. The last function accepts successes
  // alone, since a stopped or failed probe says nothing lasting about the file. The probe moves
  // `options` away, so it is good for one call.
  return answers.get(
      tool_command("ffprobe", platform), path, [&] { return probe_media_streams(path, std::move(options), platform); },
      [](const Probed& probed) { return probed.ok(); });
}

}  // namespace klarvo
