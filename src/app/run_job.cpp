#include "app/run_job.h"

#include "app/job_registry.h"
#include "app/path_argument.h"
#include "files/path_access.h"
#include "files/same_file.h"
#include "jobs/image_job.h"
#include "jobs/output_naming.h"
#include "jobs/png_sequence_job.h"
#include "jobs/video_job.h"
#include "media/png_sequence.h"
#include "platform/system_calls.h"
#include "presets.h"

namespace klarvo {
namespace {

// The request with its paths absolute, as every tool must see them; an ICC profile left empty stays
// so, for the image job to refuse as it does.
Result<JobRequest, Text> with_absolute_paths(JobRequest request) {
  using R = Result<JobRequest, Text>;
  Result<std::string, Text> source = absolute_path_argument(request.path);
  if (!source) return R::failure(source.error());
  request.path = std::move(source).value();
  if (request.image_options && request.image_options->icc_profile && !request.image_options->icc_profile->empty()) {
    Result<std::string, Text> profile = absolute_path_argument(*request.image_options->icc_profile);
    if (!profile) return R::failure(profile.error());
    request.image_options->icc_profile = std::move(profile).value();
  }
  return request;
}

// A PNG-sequence preset reads a folder, and its detection says when there is none; every other
// preset reads a regular file, as does the image tool from an ICC profile. A pipe or device would
// keep the tool waiting for ever.
bool inputs_fit(const JobRequest& request, const Preset& preset) {
  if (preset.kind != PresetKind::kPngSequence && !may_read_as_file(request.path)) return false;
  const std::optional<std::string> profile = request.image_options ? request.image_options->icc_profile : std::nullopt;
  return preset.kind != PresetKind::kImage || !profile || may_read_as_file(*profile);
}

// What the registry holds for the job: nothing when the output would be its own source, which the
// job refuses on its own, writing nothing; that refusal is the one the user should read.
std::string registered_output(const std::string& output, const JobRequest& request) {
  return is_same_file(output, request.path) ? std::string() : output;
}

// A source that went away, or was locked, between the drop and the run is told in klarvo's words
// before any tool could tell it in its own.
std::optional<Text> missing_source(const std::string& source) {
  switch (path_access(source)) {
    case PathAccess::kMissing: return Text{"job.source_gone"};
    case PathAccess::kUnreadable: return Text{"job.path_unreadable"};
    case PathAccess::kReadable: break;
  }
  return std::nullopt;
}

Text unknown_preset(const JobRequest& request) { return Text{"job.unknown_preset", {{"id", request.preset_id}}}; }

JobResult run_preset(const JobRequest& request, const Preset& preset, const std::string& output, AppHandle& app,
                     const Platform& platform, const std::shared_ptr<const StopSignal>& stop) {
  switch (preset.kind) {
    case PresetKind::kVideo:
      return run_video(app, request.job_id, request.path, output, preset,
                       request.video_options.value_or(VideoOptions{}), platform, stop);
    case PresetKind::kPngSequence: {
      std::optional<PngSeqInfo> sequence = detect_png_sequence(request.path);
      if (!sequence) return JobResult::failure(request.job_id, Text{"job.no_png_sequence"});
      const PngSequenceJob job{.job_id = request.job_id,
                               .sequence = std::move(*sequence),
                               .preset = preset,
                               .framerate = request.framerate.value_or("25"),
                               .delete_originals = request.delete_originals.value_or(false),
                               .stop = stop,
                               .output_path = output};
      return run_png_sequence(app, job, platform);
    }
    case PresetKind::kImage:
      return run_image(request.job_id, request.path, output, preset, request.image_options.value_or(ImageOptions{}),
                       platform, stop);
  }
  return JobResult::failure(request.job_id, unknown_preset(request));
}

}  // namespace

JobResult run_job(const JobRequest& received, AppHandle& app, const Platform& platform) {
  return run_job(received, app, platform, running_jobs().reserve(received.job_id));
}

JobResult run_job(const JobRequest& received, AppHandle& app, const Platform& platform, JobTicket ticket) {
  // Cancelled before it started: nothing is read, nothing is written.
  if (ticket.stop()->raised()) return JobResult::failure(received.job_id, Text{"job.stopped"});
  const Result<JobRequest, Text> absolute = with_absolute_paths(received);
  if (!absolute) return JobResult::failure(received.job_id, absolute.error());
  const JobRequest& request = absolute.value();
  const std::optional<Preset> preset = find_preset(request.preset_id);
  if (!preset) return JobResult::failure(request.job_id, unknown_preset(request));
  if (std::optional<Text> refusal = missing_source(request.path)) return JobResult::failure(request.job_id, *refusal);
  if (!inputs_fit(request, *preset)) return JobResult::failure(request.job_id, Text{"job.not_a_regular_file"});

  const std::string output = job_output_path(request, *preset);
  if (const Result<Done, Text> claimed = ticket.claim(registered_output(output, request)); !claimed) {
    return JobResult::failure(request.job_id, claimed.error());
  }
  JobResult result = run_preset(request, *preset, output, app, platform, ticket.stop());
  // However the stopped program's failure reads, the user asked for it: say so.
  if (!result.ok && ticket.stop()->raised()) {
    result = JobResult::failure(result.job_id, Text{"job.stopped"}, result.detail);
  }
  return result;
}

// Named once: the registry holds it, the job is handed it, and a resumed batch checks it.
std::string job_output_path(const JobRequest& request, const Preset& preset) {
  return predict_output_path(request.path, preset, request.video_options.value_or(VideoOptions{}),
                             request.framerate.value_or("25"), request.image_options.value_or(ImageOptions{}));
}

JobResult job_crashed(const JobRequest& request, std::string_view what) {
  const json described = what.empty() ? to_json(Text{"job.unknown_error"}) : json(std::string(what));
  return JobResult::failure(request.job_id, Text{"job.internal_error", {{"what", described}}});
}

}  // namespace klarvo
