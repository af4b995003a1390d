/*
 * Composes output paths from the source's folder and stem, a suffix drawn from the options, and an
 * extension. predict_output() finds the preset and fills in default options, then
 * predict_output_path() chooses by preset kind among the same functions that name a single kind of
 * output.
 */
#include "jobs/output_naming.h"

#include "files/path_parts.h"
#include "jobs/profile_name.h"
#include "jobs/video_args.h"

namespace klarvo {
namespace {

std::string directory_or_current(std::string_view path) { return parent_directory(path).value_or("."); }

// A mode without a profile path adds no token, so image_suffix() can dereference the path once
// this holds.
bool names_a_profile(const ImageOptions& options) {
  const bool uses_one = options.icc_mode == "assign" || options.icc_mode == "convert";
  return uses_one && options.icc_profile && !options.icc_profile->empty();
}

// Stripping to JPEG at quality 95 gives "_stripped_q95". A PNG preset with no profile mode gives
// nothing, so a PNG source would get its own name back, which plan_image() refuses as the source
// itself.
std::string image_suffix(const Preset& preset, const ImageOptions& options) {
  std::string suffix;
  if (options.icc_mode == "strip") suffix = "_stripped";
  if (names_a_profile(options)) suffix = "_" + profile_short_name(*options.icc_profile);
  // The capped quality is used, so a request for 120 is named "_q100".
  if (writes_jpeg(preset)) suffix += "_q" + std::to_string(effective_jpeg_quality(options));
  return suffix;
}

}  // namespace

bool writes_jpeg(const Preset& preset) { return preset.out_ext == "jpg" || preset.out_ext == "jpeg"; }

std::string image_output_path(std::string_view source, const Preset& preset, const ImageOptions& options) {
  const std::string name = file_stem(source) + image_suffix(preset, options) + "." + preset.out_ext;
  return join_path(directory_or_current(source), name);
}

// A retagged source without an extension takes the preset's.
std::string video_output_path(std::string_view source, const Preset& preset, const VideoOptions& options) {
  // A retag changes only tags, so the container stays what it was, letter case included.
  const std::string extension =
      is_retag_mode(options) ? file_extension(source).value_or(preset.out_ext) : preset.out_ext;
  const std::string name = file_stem(source) + build_video_args(preset, options).suffix + "." + extension;
  return join_path(directory_or_current(source), name);
}

std::string png_sequence_output_path(std::string_view folder, const Preset& preset) {
  // The folder "/a/shots" with extension "mp4" gives "/a/shots/shots.mp4"; "output" stands in when
  // the folder yields no name.
  return join_path(folder, file_name(folder).value_or("output") + "." + preset.out_ext);
}

std::string predict_output_path(std::string_view source, const Preset& preset, const VideoOptions& options,
                                std::string_view /*framerate*/, const ImageOptions& image_options) {
  switch (preset.kind) {
    case PresetKind::kVideo: return video_output_path(source, preset, options);
    case PresetKind::kPngSequence: return png_sequence_output_path(source, preset);
    case PresetKind::kImage: return image_output_path(source, preset, image_options);
  }
  // Reached only by a kind outside the cases above.
  return "";
}

std::string predict_output(const PredictRequest& request) {
  const std::optional<Preset> preset = find_preset(request.preset_id);
  if (!preset) return "";
  return predict_output_path(request.path, *preset, request.video_options.value_or(VideoOptions{}),
                             request.framerate.value_or("25"), request.image_options.value_or(ImageOptions{}));
}

}  // namespace klarvo
