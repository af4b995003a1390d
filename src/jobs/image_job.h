#pragma once
// Converts one still image with the image tool into the format of an image preset, keeping,
// assigning, converting or stripping its ICC profile, next to the source.
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "jobs/image_options.h"
#include "jobs/job_result.h"
#include "platform/platform.h"
#include "presets.h"
#include "process/process.h"

namespace klarvo {

// The image tool's arguments (before the input path) and the output path of a job.
struct ImagePlan {
  std::vector<std::string> args;
  std::string output_path;
};

// The format the image tool reports for a file the preset writes: "jpeg", "tiff", "png", "heic".
std::string image_tool_format(const Preset& preset);

// Plans the job writing `output_path`, or answers the message it is refused with before the tool runs.
Result<ImagePlan, Text> plan_image(const std::string& path, const std::string& output_path, const Preset& preset,
                             const ImageOptions& options);

// The same, writing where the naming rule puts it (output_naming.h).
Result<ImagePlan, Text> plan_image(const std::string& path, const Preset& preset, const ImageOptions& options);

// Converts `path` into `output_path`, the name run_job planned and registered.
JobResult run_image(const std::string& job_id, const std::string& path, const std::string& output_path,
                    const Preset& preset, const ImageOptions& options, const Platform& platform,
                    std::shared_ptr<const StopSignal> stop);

// The same, writing where the naming rule puts it.
JobResult run_image(const std::string& job_id, const std::string& path, const Preset& preset,
                    const ImageOptions& options, const Platform& platform = default_platform(),
                    std::shared_ptr<const StopSignal> stop = nullptr);

}  // namespace klarvo
