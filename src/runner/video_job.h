#pragma once
// Converts one video file with one video preset, reporting progress while ffmpeg runs.
#include <cstdint>
#include <memory>
#include <string>

#include "base/app_handle.h"
#include "platform/platform.h"
#include "presets.h"
#include "runner/job_result.h"
#include "runner/process.h"
#include "runner/video_options.h"

namespace klarvo {

// The number of frames ffprobe expects in the source's first video stream; 0 when it cannot say.
std::uint64_t expected_frame_count(const std::string& source, const Platform& platform = default_platform());

// Writes next to the source and answers "klar" with the output path, or a failure text.
JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source, const Preset& preset,
                    const VideoOptions& options, const Platform& platform = default_platform());

// Until the video job stops on a signal, a stop is not passed on: the job runs to its end.
inline JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source, const Preset& preset,
                           const VideoOptions& options, const Platform& platform,
                           std::shared_ptr<const StopSignal> /*stop*/) {
  return run_video(app, job_id, source, preset, options, platform);
}

}  // namespace klarvo
