/*
 * Builds the ffmpeg arguments of a video output together with the suffix that names it, so that
 * the two follow from the same options. build_video_args picks the route: a retag first, then
 * whatever the preset's recipe asks for. The H.264 route computes its arguments from the options,
 * the QuickTime routes use a fixed rewrite, and the remaining one starts from the preset's own
 * list. Nothing here touches a file or keeps state between calls.
 */
#include "jobs/video_args.h"

namespace klarvo {
namespace {

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Both QuickTime presets rewrite the colour description in the container and, because QuickTime
// trusts the bitstream, inside the H.264 stream too; nothing is re-encoded. `transfer` is the
// name ffmpeg gives the transfer, `code` its number in the H.264 stream.
VideoArgs qt_gamma_args(const std::string& transfer, const std::string& code, const std::string& suffix) {
  return {{"-c", "copy", "-color_trc", transfer, "-color_primaries", "bt709", "-colorspace", "bt709", "-movflags",
           "+faststart+write_colr", "-bsf:v",
           "h264_metadata=video_full_range_flag=0:colour_primaries=1:transfer_characteristics=" + code +
               ":matrix_coefficients=1"},
          suffix};
}

// Empty means no filter. A range other than "tv" or "pc" converts no pixels either, though
// color_flag_args still writes it as a tag.
std::string range_filter(const ColorOverride& color) {
  if (!color.enabled || !color.rescale_pixels || !color.range) return "";
  if (*color.range == "tv") return "scale=in_range=auto:out_range=limited";
  if (*color.range == "pc") return "scale=in_range=auto:out_range=full";
  return "";
}

VideoArgs h264_args(const VideoOptions& options, bool odd_sized_source) {
  std::vector<std::string> filters;
  // Dividing by 4 before doubling halves the size and keeps it even: 1919 wide gives 479 * 2 =
  // 958. That is why the crop for odd sources is needed only without scaling.
  if (options.scale_half) filters.push_back("scale=trunc(iw/4)*2:trunc(ih/4)*2");
  else if (odd_sized_source) filters.push_back("crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0");
  // Comes last in the chain, so the range is converted on the picture already scaled or cropped.
  if (std::string range = range_filter(options.color); !range.empty()) filters.push_back(range);

  VideoArgs out;
  if (!filters.empty()) {
    std::string joined;
    // One comma-separated chain, because ffmpeg applies only the last -vf given for a stream.
    for (const std::string& f : filters) joined += (joined.empty() ? "" : ",") + f;
    out.args = {"-vf", joined};
  }
  const std::string crf = std::to_string(options.crf);
  append(out.args, {"-c:v", "libx264", "-crf", crf, "-preset", "medium", "-profile:v", "main", "-pix_fmt", "yuv420p",
                    "-movflags", "+faststart"});
  append(out.args, color_flag_args(options.color));
  if (options.preserve_grain) append(out.args, {"-tune", "grain"});
  if (options.include_audio) append(out.args, {"-c:a", "aac", "-b:a", "192k"});
  else out.args.push_back("-an");

  // The order is fixed: crf 20, half size and no audio give "_h264_crf20_50_noaudio".
  out.suffix = "_h264_crf" + crf;
  if (options.scale_half) out.suffix += "_50";
  if (options.preserve_grain) out.suffix += "_grain";
  if (!options.include_audio) out.suffix += "_noaudio";
  if (options.color.enabled) out.suffix += "_colortagged";
  return out;
}

// Colour tags by stream copy: the file is otherwise left as it is.
VideoArgs retag_args(const VideoOptions& options) {
  VideoArgs out{{"-c", "copy"}, "_retagged"};
  append(out.args, color_flag_args(options.color));
  return out;
}

// Of the options only the colour override counts here; crf, scaling, grain and audio are ignored.
VideoArgs fixed_args(const Preset& preset, const VideoOptions& options) {
  VideoArgs out{preset.args, preset.out_suffix};
  append(out.args, color_flag_args(options.color));
  if (options.color.enabled) out.suffix += "_colortagged";
  return out;
}

}  // namespace

std::vector<std::string> color_flag_args(const ColorOverride& color) {
  std::vector<std::string> out;
  if (!color.enabled) return out;
  // An unset field adds neither flag nor value, so the list stays in pairs.
  const auto add = [&](const char* flag, const std::optional<std::string>& value) {
    if (value) append(out, {flag, *value});
  };
  add("-color_primaries", color.primaries);
  add("-color_trc", color.transfer);
  add("-colorspace", color.matrix);
  add("-color_range", color.range);
  return out;
}

bool is_retag_mode(const VideoOptions& options) {
  // metadata_only defaults to true, so enabling the override is enough to retag. Rescaling rules
  // it out, since a stream copy cannot change pixels.
  return options.color.enabled && options.color.metadata_only && !options.color.rescale_pixels;
}

VideoArgs build_video_args(const Preset& preset, const VideoOptions& options, bool odd_sized_source) {
  if (is_retag_mode(options)) return retag_args(options);
  switch (preset.recipe) {
    case Recipe::kFixedArgs: break;
    case Recipe::kH264: return h264_args(options, odd_sized_source);
    case Recipe::kQuickTimeFix: return qt_gamma_args("iec61966-2-1", "13", preset.out_suffix);
    case Recipe::kQuickTimeRestore: return qt_gamma_args("bt709", "1", preset.out_suffix);
  }
  return fixed_args(preset, options);
}

}  // namespace klarvo
