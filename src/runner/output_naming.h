#pragma once
// Where a conversion writes: next to its source, under a name made of the source's stem, the
// preset and the options. The page's prediction and the jobs' ffmpeg commands share this computation.
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"
#include "presets.h"
#include "runner/video_options.h"

namespace klarvo {

struct PredictRequest {
  std::string path;
  std::string preset_id;
  std::optional<std::string> framerate;       // "25" when absent; never part of a name
  std::optional<VideoOptions> video_options;  // the defaults when absent
};

template <>
struct Record<PredictRequest> {
  static constexpr std::string_view name = "PredictRequest";
  static constexpr auto fields = std::tuple{
      field("path", &PredictRequest::path),
      field("preset_id", &PredictRequest::preset_id),
      optional("framerate", &PredictRequest::framerate),
      optional("video_options", &PredictRequest::video_options),
  };
};

// The file a video preset writes, next to its source.
std::string video_output_path(std::string_view source, const Preset& preset, const VideoOptions& options);

// The video a PNG-sequence preset writes: inside the folder, named after it, with the preset's extension.
std::string png_sequence_output_path(std::string_view folder, const Preset& preset);

// The output path of any preset. Touches no file: whether source or output exist is not asked.
std::string predict_output_path(std::string_view source, const Preset& preset, const VideoOptions& options,
                                std::string_view framerate);

// The `predict_output` command: "" for an unknown preset.
std::string predict_output(const PredictRequest& request);

}  // namespace klarvo
