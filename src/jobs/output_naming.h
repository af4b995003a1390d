#pragma once
// Where a conversion writes: next to its source, under a name made of the source's stem, the
// preset and the options. The page asks for every card's name here, and run_job names the file each
// job writes here, so what the card shows and what the job writes cannot part.
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"
#include "jobs/image_options.h"
#include "jobs/video_options.h"
#include "presets.h"

namespace klarvo {

struct PredictRequest {
  std::string path;
  std::string preset_id;
  std::optional<std::string> framerate;       // "25" when absent; never part of a name
  std::optional<VideoOptions> video_options;  // the defaults when absent
  std::optional<ImageOptions> image_options;  // the defaults when absent
};

template <>
struct Record<PredictRequest> {
  static constexpr std::string_view name = "PredictRequest";
  static constexpr auto fields = std::tuple{
      field("path", &PredictRequest::path),
      field("preset_id", &PredictRequest::preset_id),
      optional("framerate", &PredictRequest::framerate),
      optional("video_options", &PredictRequest::video_options),
      optional("image_options", &PredictRequest::image_options),
  };
};

// The file a video preset writes, next to its source.
std::string video_output_path(std::string_view source, const Preset& preset, const VideoOptions& options);

// The video a PNG-sequence preset writes: inside the folder, named after it, with the preset's extension.
std::string png_sequence_output_path(std::string_view folder, const Preset& preset);

// The file an image preset writes, next to its source: the stem, then "_stripped" or the token of
// the profile assigned or converted to, then a JPEG's quality ("_q95"). Options the image job
// refuses add nothing: the job writes no file for them.
std::string image_output_path(std::string_view source, const Preset& preset, const ImageOptions& options);

// Whether an image preset writes JPEG.
bool writes_jpeg(const Preset& preset);

// The output path of any preset. Touches no file: whether source or output exist is not asked.
std::string predict_output_path(std::string_view source, const Preset& preset, const VideoOptions& options,
                                std::string_view framerate, const ImageOptions& image_options = {});

// The `predict_output` command: "" for an unknown preset.
std::string predict_output(const PredictRequest& request);

}  // namespace klarvo
