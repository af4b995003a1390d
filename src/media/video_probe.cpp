/*
 * Asks ffprobe about a video and turns its output into a VideoInfo, a yes or no on audio, or a
 * width and height. Each probe turns away unsuitable paths before it starts the tool, and a failed
 * one gives an empty answer, not an error. In the JSON reading the streams come before the
 * QuickTime flags, which are set from the codec and transfer found there.
 */
#include "media/video_probe.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/numbers.h"
#include "base/utf8.h"
#include "media/ffprobe_query.h"
#include "media/media_kinds.h"
#include "platform/system_calls.h"
#include "process/find_tool.h"
#include "process/probe_run.h"

namespace klarvo {
namespace {

// The pointer leads into `object` and is good only as long as that lives. A key holding JSON null
// is found, and gives a pointer to that null.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A value of another type counts as absent.
std::optional<std::string> text(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A string of an optional "+" and digits whose value fits T; ffprobe prints rates and sizes so.
template <class T>
std::optional<T> unsigned_text(const json& object, std::string_view key) {
  const std::optional<std::string> digits = text(object, key);
  if (!digits) return std::nullopt;
  const std::optional<std::uint64_t> value = parse_unsigned(*digits);
  // Checked before the cast: for a 32-bit T, 4294967296 is refused and does not become 0.
  if (!value || *value > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*value);
}

// A non-negative JSON integer, kept to its low 32 bits.
std::optional<std::uint32_t> json_unsigned(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  // 4294967297 becomes 1 here, whereas unsigned_text refuses what does not fit.
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

std::optional<std::uint64_t> kbps(std::optional<std::uint64_t> bits_per_second) {
  if (!bits_per_second) return std::nullopt;
  // Rounds down: 128999 gives 128, and a rate under 1000 gives 0, not nothing.
  return *bits_per_second / 1000;
}

// May run for several streams in turn, until one has a codec name. The plain assignments overwrite
// what an earlier stream left, even with nothing; the frame rate and bit rate are replaced only by
// a usable value.
void read_video_stream(const json& stream, VideoInfo& info) {
  info.video_codec = text(stream, "codec_name");
  info.width = json_unsigned(stream, "width");
  info.height = json_unsigned(stream, "height");
  info.pix_fmt = text(stream, "pix_fmt");
  info.color_primaries = text(stream, "color_primaries");
  info.color_transfer = text(stream, "color_transfer");
  info.color_space = text(stream, "color_space");
  info.color_range = text(stream, "color_range");
  // A count that is there but is no number clears the field; a missing one leaves it alone.
  if (text(stream, "nb_frames")) info.nb_frames = unsigned_text<std::uint64_t>(stream, "nb_frames");
  if (const auto rate = text(stream, "avg_frame_rate")) {
    if (auto fps = format_fps(*rate)) info.fps = std::move(fps);
  }
  if (auto bitrate = kbps(unsigned_text<std::uint64_t>(stream, "bit_rate"))) info.video_bitrate_kbps = bitrate;
}

void read_audio_stream(const json& stream, VideoInfo& info) {
  info.has_audio = true;
  info.audio_codec = text(stream, "codec_name");
  info.audio_channels = json_unsigned(stream, "channels");
  info.audio_sample_rate = unsigned_text<std::uint32_t>(stream, "sample_rate");
  info.audio_bitrate_kbps = kbps(unsigned_text<std::uint64_t>(stream, "bit_rate"));
}

void read_streams(const json& document, VideoInfo& info) {
  const json* streams = member(document, "streams");
  if (streams == nullptr || !streams->is_array()) return;
  // A flag of its own, because the first audio stream is the one taken even when it has no codec
  // name.
  bool audio_seen = false;
  for (const json& stream : *streams) {
    // A stream without a type equals neither name below and is passed over.
    const std::optional<std::string> type = text(stream, "codec_type");
    // A video stream without a codec name lets the next one fill in the picture.
    if (type == "video" && !info.video_codec) read_video_stream(stream, info);
    if (type == "audio" && !audio_seen) {
      read_audio_stream(stream, info);
      audio_seen = true;
    }
  }
}

void read_format(const json& document, VideoInfo& info) {
  const json* format = member(document, "format");
  if (format == nullptr || !format->is_object()) return;
  if (const auto duration = text(*format, "duration")) info.duration_sec = parse_float(*duration);
  info.container_bitrate_kbps = kbps(unsigned_text<std::uint64_t>(*format, "bit_rate"));
  info.size_bytes = unsigned_text<std::uint64_t>(*format, "size");
}

// Has to run after read_streams. The two lists share no value, so at most one of the flags is set
// here, and a missing transfer counts as a risk.
void set_quicktime_flags(VideoInfo& info) {
  if (info.video_codec != "h264") return;
  const std::string transfer = info.color_transfer.value_or("");
  info.quicktime_gamma_risk =
      transfer.empty() || transfer == "bt709" || transfer == "unknown" || transfer == "reserved";
  info.quicktime_gamma_hacked = transfer == "srgb" || transfer == "iec61966-2-1" || transfer == "iec61966_2_1";
}

std::string ffprobe(const Platform& platform) { return tool_command("ffprobe", platform); }

bool may_read_as_video(const std::string& path) { return may_read_as_file(path) && !is_still_image_file(path); }

}  // namespace

// Trimming first skips leading blank lines; trimming again drops the "\r" of a CRLF ending. The
// answer is a view into `text`.
std::string_view first_line(std::string_view text) {
  text = trim_ascii(text);
  return trim_ascii(text.substr(0, text.find('\n')));
}

// Three decimals without trailing zeros: "30000/1001" gives "29.97" and "25/1" gives "25".
std::optional<std::string> format_fps(std::string_view avg_frame_rate) {
  const std::size_t slash = avg_frame_rate.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<double> num = parse_float(avg_frame_rate.substr(0, slash));
  const std::optional<double> den = parse_float(avg_frame_rate.substr(slash + 1));
  // Written as a negation so that a NaN denominator is refused along with zero, as in "0/0".
  if (!num || !den || !(*den > 0)) return std::nullopt;
  const double fps = *num / *den;
  if (std::isnan(fps)) return "NaN";
  if (std::isinf(fps)) return fps > 0 ? "inf" : "-inf";
  // to_chars, not printf: a desktop locale must not turn the point into a comma.
  char buffer[400];
  // The largest double has 309 digits before the point; with sign, point and three decimals that
  // is 314 characters, so the buffer suffices.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed, 3);
  std::string out(buffer, written.ptr);
  while (!out.empty() && out.back() == '0') out.pop_back();
  // The point stopped the loop above, so "100.000" ends as "100" and not as "1".
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution_from_text(std::string_view text) {
  std::string_view line = first_line(text);
  // A stream with side data ends its line in a separator of its own: "1280x720x".
  while (line.ends_with('x')) line.remove_suffix(1);
  const std::size_t x = line.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> width = parse_unsigned(line.substr(0, x));
  // All that follows the first "x" must be one number, so "1280x720x5" gives nothing.
  const std::optional<std::uint64_t> height = parse_unsigned(line.substr(x + 1));
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (!width || !height || *width > kMax || *height > kMax) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height)};
}

VideoInfo video_info_from_json(const json& document) {
  VideoInfo info;
  read_streams(document, info);
  read_format(document, info);
  set_quicktime_flags(info);
  return info;
}

// A refused path, a failed run and unreadable output all give the same default VideoInfo, so a
// caller cannot tell them apart.
VideoInfo probe_video_info(const std::string& path, const Platform& platform) {
  if (!may_read_as_video(path)) return {};
  const auto run = run_capture(
      {ffprobe(platform), "-v", "error", "-show_streams", "-show_format", "-print_format", "json", path},
      probe_run_options());
  if (!run || !run.value().status.success()) return {};
  // Decoding first matters because the parser rejects invalid UTF-8, which a tag in the file may
  // hold. With exceptions off, bad JSON comes back as a discarded value.
  const json document = json::parse(decode_utf8_lossy(run.value().out), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return {};
  return video_info_from_json(document);
}

// False also when the probe fails, so it does not prove that the file is silent.
bool probe_video_has_audio(const std::string& path, const Platform& platform) {
  if (!may_read_as_video(path)) return false;
  const std::optional<std::string> type =
      ffprobe_value(path, {.entry = "stream=codec_type", .stream = "a:0"}, platform);
  return type && first_line(*type) == "audio";
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> probe_video_resolution(const std::string& path,
                                                                              const Platform& platform) {
  if (!may_read_as_video(path)) return std::nullopt;
  // "p=0" leaves out the section name and "s=x" sets the separator, so a line reads "1280x720".
  const auto run = run_capture({ffprobe(platform), "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height", "-of", "csv=p=0:s=x", path},
                               probe_run_options());
  // A failing exit status is let through, unlike in probe_video_info: a size printed before the
  // failure still counts, and empty output has no "x" and gives nothing.
  if (!run || run.value().status.timed_out) return std::nullopt;
  return resolution_from_text(decode_utf8_lossy(run.value().out));
}

}  // namespace klarvo
