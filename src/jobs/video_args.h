#pragma once
// The ffmpeg output arguments and the output-name suffix of a video preset with the user's
// options. Pure: the same computation names the output before a run and drives the run itself.
#include <string>
#include <vector>

#include "jobs/video_options.h"
#include "presets.h"

namespace klarvo {

struct VideoArgs {
  std::vector<std::string> args;  // between the input path and the output path
  std::string suffix;             // appended to the source's stem
};

// The colour flags of an enabled override, in the order primaries, transfer, matrix, range.
std::vector<std::string> color_flag_args(const ColorOverride& color);

// Colour retag: the override is written by stream copy, whatever the preset.
bool is_retag_mode(const VideoOptions& options);

// The preset's recipe with the options applied; a retag overrides every recipe. Does not check
// that the preset is a video preset. H.264 takes only even picture sizes: a full-size encode of an
// odd-sized source loses its last column or row.
VideoArgs build_video_args(const Preset& preset, const VideoOptions& options, bool odd_sized_source = false);

}  // namespace klarvo
