#pragma once
// What ffprobe can tell about a video file, condensed for the page's info panel, plus the two
// QuickTime flags. Probes never fail: what cannot be learned is absent or false. Only a regular file
// (or a missing one) that is no still image (media_kinds.h) reaches ffprobe, which is killed when it
// outlives the probe time limit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/record.h"
#include "platform/platform.h"

namespace klarvo {

struct VideoInfo {
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> fps;
  std::optional<double> duration_sec;
  std::optional<std::string> video_codec;
  std::optional<std::uint64_t> nb_frames;
  std::optional<std::uint64_t> video_bitrate_kbps;
  std::optional<std::string> pix_fmt;
  std::optional<std::string> color_primaries;
  std::optional<std::string> color_transfer;
  std::optional<std::string> color_space;
  std::optional<std::string> color_range;
  bool has_audio = false;
  std::optional<std::string> audio_codec;
  std::optional<std::uint32_t> audio_channels;
  std::optional<std::uint32_t> audio_sample_rate;
  std::optional<std::uint64_t> audio_bitrate_kbps;
  std::optional<std::uint64_t> container_bitrate_kbps;
  std::optional<std::uint64_t> size_bytes;
  // H.264 whose transfer is untagged or BT.709-like: QuickTime shows it darker than other players.
  bool quicktime_gamma_risk = false;
  // H.264 whose transfer is already retagged as sRGB.
  bool quicktime_gamma_hacked = false;
};

template <>
struct Record<VideoInfo> {
  static constexpr std::string_view name = "VideoInfo";
  static constexpr auto fields = std::tuple{
      field("width", &VideoInfo::width),
      field("height", &VideoInfo::height),
      field("fps", &VideoInfo::fps),
      field("duration_sec", &VideoInfo::duration_sec),
      field("video_codec", &VideoInfo::video_codec),
      field("nb_frames", &VideoInfo::nb_frames),
      field("video_bitrate_kbps", &VideoInfo::video_bitrate_kbps),
      field("pix_fmt", &VideoInfo::pix_fmt),
      field("color_primaries", &VideoInfo::color_primaries),
      field("color_transfer", &VideoInfo::color_transfer),
      field("color_space", &VideoInfo::color_space),
      field("color_range", &VideoInfo::color_range),
      field("has_audio", &VideoInfo::has_audio),
      field("audio_codec", &VideoInfo::audio_codec),
      field("audio_channels", &VideoInfo::audio_channels),
      field("audio_sample_rate", &VideoInfo::audio_sample_rate),
      field("audio_bitrate_kbps", &VideoInfo::audio_bitrate_kbps),
      field("container_bitrate_kbps", &VideoInfo::container_bitrate_kbps),
      field("size_bytes", &VideoInfo::size_bytes),
      field("quicktime_gamma_risk", &VideoInfo::quicktime_gamma_risk),
      field("quicktime_gamma_hacked", &VideoInfo::quicktime_gamma_hacked),
  };
};

// ffprobe -show_streams -show_format JSON output, read into a VideoInfo. Pure.
VideoInfo video_info_from_json(const json& document);

// An "avg_frame_rate" such as "30000/1001" as the page shows it ("29.97"); absent for "0/0".
std::optional<std::string> format_fps(std::string_view avg_frame_rate);

// ffprobe repeats a stream that also belongs to a program (MPEG-TS): its value lines come twice,
// separated by a blank line. The first line is the answer.
std::string_view first_line(std::string_view text);

// ffprobe's "WIDTHxHEIGHT" line → (width, height); "1920x1080x2" and anything else is absent.
std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution_from_text(std::string_view text);

VideoInfo probe_video_info(const std::string& path, const Platform& platform = default_platform());
bool probe_video_has_audio(const std::string& path, const Platform& platform = default_platform());
std::optional<std::pair<std::uint32_t, std::uint32_t>> probe_video_resolution(
    const std::string& path, const Platform& platform = default_platform());

}  // namespace klarvo
