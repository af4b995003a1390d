#pragma once
// The command line of a conversion job's ffmpeg run, all of it after the options the runner puts
// first (ffmpeg_progress.h): how to read the input, the input, the preset's arguments and the
// output path, which the naming module chooses.
#include <string>
#include <string_view>
#include <vector>

#include "jobs/video_options.h"
#include "media/png_sequence.h"
#include "presets.h"

namespace klarvo {

struct FfmpegCommand {
  std::vector<std::string> args;  // ends with the path ffmpeg writes: output_path unless redirected
  std::string output_path;        // the file the user gets
  std::string working_directory;  // empty: the application's own
};

// One video file through a video preset, with the user's options; an odd-sized source's picture
// is cropped to even sizes where the codec needs them.
FfmpegCommand video_command(const std::string& source, const Preset& preset, const VideoOptions& options,
                            bool odd_sized_source = false);

// The same command writing `output_path`, named by the caller.
FfmpegCommand video_command(const std::string& source, const std::string& output_path, const Preset& preset,
                            const VideoOptions& options, bool odd_sized_source);

// The same command writing to `path` (a pending output) instead; output_path still names the target.
FfmpegCommand written_to(FfmpegCommand command, const std::string& path);

// Whether the command passes a stream through as it is ("-c copy", "-c:v copy" and the like): its
// output then carries bytes of the source that no encoder of klarvo's wrote.
bool copies_a_stream(const FfmpegCommand& command);

// The frames at `framerate` (passed on unchanged) through a PNG-sequence preset. `frames` is the
// image2 input that reads them, numbered from 1 (a FrameStage's); the video goes into the
// sequence's folder.
FfmpegCommand png_sequence_command(const PngSeqInfo& sequence, const Preset& preset, const std::string& framerate,
                                   const std::string& frames);

// The same command writing `output_path`, named by the caller.
FfmpegCommand png_sequence_command(const PngSeqInfo& sequence, const std::string& output_path, const Preset& preset,
                                   const std::string& framerate, const std::string& frames);

}  // namespace klarvo
