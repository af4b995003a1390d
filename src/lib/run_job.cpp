#include "lib/run_job.h"

#include "presets.h"
#include "runner/video_job.h"

namespace klarvo {
namespace {

JobResult not_supported_yet(const JobRequest& request, std::string message) {
  return JobResult::failure(request.job_id, std::move(message));
}

}  // namespace

JobResult run_job(const JobRequest& request, AppHandle& app, const Platform& platform) {
  const std::optional<Preset> preset = find_preset(request.preset_id);
  if (!preset) return JobResult::failure(request.job_id, "okänd preset: " + request.preset_id);

  switch (preset->kind) {
    case PresetKind::kVideo:
      return run_video(app, request.job_id, request.path, *preset, request.video_options.value_or(VideoOptions{}),
                       platform);
    case PresetKind::kPngSequence:
      // The PNG-sequence job takes this line: framerate "25" and delete_originals false by default.
      return not_supported_yet(request, "PNG-sekvenser stöds inte ännu");
    case PresetKind::kImage:
      // The image job takes this line, with request.image_options.value_or(ImageOptions{}).
      return not_supported_yet(request, "bilder stöds inte ännu");
  }
  return not_supported_yet(request, "okänd preset: " + request.preset_id);
}

JobResult job_crashed(const JobRequest& request, std::string_view what) {
  return JobResult::failure(request.job_id, "intern fel: " + std::string(what));
}

}  // namespace klarvo
