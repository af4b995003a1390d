#pragma once
// Converts one video file with one video preset, reporting progress while ffmpeg runs.
#include <cstdint>
#include <memory>
#include <string>

#include "base/app_handle.h"
#include "jobs/job_result.h"
#include "jobs/video_options.h"
#include "platform/platform.h"
#include "presets.h"
#include "process/process.h"

namespace klarvo {

// Writes next to the source and answers "klar" with the output path, or a failure text. The
// output appears only once ffmpeg succeeded and ffprobe found in it what the preset promises;
// until then a file already at its place stays as it was. A raised `stop` ends the job "avbruten".
JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source, const Preset& preset,
                    const VideoOptions& options, const Platform& platform = default_platform(),
                    std::shared_ptr<const StopSignal> stop = nullptr);

// The same job writing `output_path`, the name run_job planned and registered.
JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source,
                    const std::string& output_path, const Preset& preset, const VideoOptions& options,
                    const Platform& platform, std::shared_ptr<const StopSignal> stop);

}  // namespace klarvo
