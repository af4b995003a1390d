/*
 * Takes a job request from its preset id to a JobResult. run_job looks up the preset, plans the
 * file to be written and enters both job and file in the registry; only with a ticket does
 * run_preset start the job that fits the preset's kind. The ticket's stop signal goes along into
 * that job and is read again once it has ended.
 */
#include "lib/run_job.h"

#include "lib/job_registry.h"
#include "presets.h"
#include "runner/image_job.h"
#include "runner/output_naming.h"
#include "runner/png_sequence.h"
#include "runner/png_sequence_job.h"
#include "runner/same_file.h"
#include "runner/video_job.h"

namespace klarvo {
namespace {

// The defaults for missing options and framerate must match those in run_preset, or the registered
// name could differ from the one the job writes.
std::string planned_output(const JobRequest& request, const Preset& preset) {
  if (preset.kind != PresetKind::kImage) {
    return predict_output_path(request.path, preset, request.video_options.value_or(VideoOptions{}),
                               request.framerate.value_or("25"));
  }
  // A plan that fails gives an empty name here; its error is dropped, as run_image is still to be
  // called with the same request.
  const Result<ImagePlan> plan = plan_image(request.path, preset, request.image_options.value_or(ImageOptions{}));
  return plan ? plan.value().output_path : std::string();
}

// The file the job will write; empty when it cannot be planned or would be its own source: the job
// then refuses on its own, writing nothing, and that refusal is the one the user should read.
std::string output_of(const JobRequest& request, const Preset& preset) {
  std::string output = planned_output(request, preset);
  return is_same_file(output, request.path) ? std::string() : output;
}

JobResult run_preset(const JobRequest& request, const Preset& preset, AppHandle& app, const Platform& platform,
                     const std::shared_ptr<const StopSignal>& stop) {
  switch (preset.kind) {
    case PresetKind::kVideo:
      return run_video(app, request.job_id, request.path, preset, request.video_options.value_or(VideoOptions{}),
                       platform, stop);
    case PresetKind::kPngSequence: {
      std::optional<PngSeqInfo> sequence = detect_png_sequence(request.path);
      if (!sequence) return JobResult::failure(request.job_id, "ingen PNG-sekvens hittades");
      // Designated initialisers must keep the members' declaration order; members left out keep
      // their defaults.
      const PngSequenceJob job{.job_id = request.job_id,
                               .sequence = std::move(*sequence),
                               .preset = preset,
                               .framerate = request.framerate.value_or("25"),
                               .delete_originals = request.delete_originals.value_or(false),
                               .stop = stop};
      return run_png_sequence(app, job, platform);
    }
    case PresetKind::kImage:
      return run_image(request.job_id, request.path, preset, request.image_options.value_or(ImageOptions{}),
                       platform, stop);
  }
  // Reached only when the kind matches none of the cases, each of which returns.
  return JobResult::failure(request.job_id, "okänd preset: " + request.preset_id);
}

}  // namespace

JobResult run_job(const JobRequest& request, AppHandle& app, const Platform& platform) {
  const std::optional<Preset> preset = find_preset(request.preset_id);
  if (!preset) return JobResult::failure(request.job_id, "okänd preset: " + request.preset_id);

  // Entered before any work starts, so a refusal ends the request with the registry's reason. The
  // ticket stays in scope until the result is settled, since its signal is read after the run.
  const Result<JobTicket> ticket = running_jobs().enter(request.job_id, output_of(request, *preset));
  if (!ticket) return JobResult::failure(request.job_id, ticket.error());
  JobResult result = run_preset(request, *preset, app, platform, ticket.value().stop());
  // However the stopped program's failure reads, the user asked for it: say so.
  if (!result.ok && ticket.value().stop()->raised()) result.message = "avbruten";
  // A job that succeeded although the signal was raised keeps its success and its message.
  return result;
}

// The substitute result of the run_job command: it keeps the request's job_id, so the failure can
// still be matched to its job.
JobResult job_crashed(const JobRequest& request, std::string_view what) {
  return JobResult::failure(request.job_id, "intern fel: " + std::string(what));
}

}  // namespace klarvo
