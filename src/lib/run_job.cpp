#include "lib/run_job.h"

#include "presets.h"
#include "runner/image_job.h"
#include "runner/png_sequence.h"
#include "runner/png_sequence_job.h"
#include "runner/video_job.h"

namespace klarvo {

JobResult run_job(const JobRequest& request, AppHandle& app, const Platform& platform) {
  const std::optional<Preset> preset = find_preset(request.preset_id);
  if (!preset) return JobResult::failure(request.job_id, "okänd preset: " + request.preset_id);

  switch (preset->kind) {
    case PresetKind::kVideo:
      return run_video(app, request.job_id, request.path, *preset, request.video_options.value_or(VideoOptions{}),
                       platform);
    case PresetKind::kPngSequence: {
      std::optional<PngSeqInfo> sequence = detect_png_sequence(request.path);
      if (!sequence) return JobResult::failure(request.job_id, "ingen PNG-sekvens hittades");
      return run_png_sequence(app,
                              {request.job_id, std::move(*sequence), *preset, request.framerate.value_or("25"),
                               request.delete_originals.value_or(false)},
                              platform);
    }
    case PresetKind::kImage:
      return run_image(request.job_id, request.path, *preset, request.image_options.value_or(ImageOptions{}), platform);
  }
  return JobResult::failure(request.job_id, "okänd preset: " + request.preset_id);
}

JobResult job_crashed(const JobRequest& request, std::string_view what) {
  return JobResult::failure(request.job_id, "intern fel: " + std::string(what));
}

}  // namespace klarvo
