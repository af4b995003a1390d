#pragma once
// The one command that starts a conversion: find the preset, fill in the options the page left
// out, and hand the job to the video, PNG-sequence or image job by the preset's kind.
#include <optional>
#include <string>
#include <string_view>

#include "app/job_registry.h"
#include "base/app_handle.h"
#include "base/record.h"
#include "jobs/image_options.h"
#include "jobs/job_result.h"
#include "jobs/video_options.h"
#include "platform/platform.h"
#include "presets.h"

namespace klarvo {

struct JobRequest {
  std::string job_id;
  std::string path;  // the file, or the folder of a PNG sequence
  std::string preset_id;
  std::optional<std::string> framerate;        // "25" when absent
  std::optional<bool> delete_originals;        // false when absent
  std::optional<VideoOptions> video_options;   // the defaults when absent
  std::optional<ImageOptions> image_options;   // the defaults when absent
};

template <>
struct Record<JobRequest> {
  static constexpr std::string_view name = "JobRequest";
  static constexpr auto fields = std::tuple{
      field("job_id", &JobRequest::job_id),
      field("path", &JobRequest::path),
      field("preset_id", &JobRequest::preset_id),
      optional("framerate", &JobRequest::framerate),
      optional("delete_originals", &JobRequest::delete_originals),
      optional("video_options", &JobRequest::video_options),
      optional("image_options", &JobRequest::image_options),
  };
};

// Runs the job to its end; every outcome is a JobResult. The tools see the request's paths made
// absolute; an empty path is refused ("ingen sökväg"), and so is a folder, pipe or device where the
// preset reads a file ("inte en vanlig fil").
JobResult run_job(const JobRequest& request, AppHandle& app, const Platform& platform = default_platform());

// The file the job for `request` (its paths absolute) writes with `preset`: the name its card shows.
std::string job_output_path(const JobRequest& request, const Preset& preset);

// The same job in the place `ticket` reserved for it when its request was read: stopped before it
// started, it answers "avbruten" and touches nothing.
JobResult run_job(const JobRequest& request, AppHandle& app, const Platform& platform, JobTicket ticket);

// The answer when the job's worker ends abnormally; `what` empty when nothing describes how.
JobResult job_crashed(const JobRequest& request, std::string_view what);

}  // namespace klarvo
