#pragma once
// Where a conversion writes: next to its source, under a name made of the source's stem, the
// preset and the options. The page's prediction and the video job share this computation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct VideoOutput {
  std::string path;               // the file the job writes
  std::vector<std::string> args;  // the ffmpeg arguments that go with it
};

// The output of a video preset, and the arguments that produce it.
VideoOutput plan_video_output(std::string_view source, const Preset& preset, const VideoOptions& options);

// The output path of any preset. Touches no file: whether source or output exist is not asked.
std::string predict_output_path(std::string_view source, const Preset& preset, const VideoOptions& options,
                                std::string_view framerate);

// The `predict_output` command: "" for an unknown preset.
std::string predict_output(const PredictRequest& request);

}  // namespace klarvo
