#include "jobs/video_job.h"

#include "base/utf8.h"
#include "files/output_target.h"
#include "files/made_from.h"
#include "files/pending_output.h"
#include "files/same_file.h"
#include "jobs/ffmpeg_command.h"
#include "jobs/ffmpeg_progress.h"
#include "jobs/output_check.h"
#include "jobs/output_naming.h"
#include "jobs/verified_output.h"
#include "media/media_streams.h"

namespace klarvo {
namespace {

bool odd_sized(const std::optional<MediaStreams>& source) {
  return source && ((source->width.value_or(0) % 2) != 0 || (source->height.value_or(0) % 2) != 0);
}

}  // namespace

JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source, const Preset& preset,
                    const VideoOptions& options, const Platform& platform, std::shared_ptr<const StopSignal> stop) {
  return run_video(app, job_id, source, video_output_path(source, preset, options), preset, options, platform,
                   std::move(stop));
}

JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source,
                    const std::string& output_path, const Preset& preset, const VideoOptions& options,
                    const Platform& platform, std::shared_ptr<const StopSignal> stop) {
  // What the source holds decides whether the preset can serve it at all, and how many frames the
  // progress events count to. A source ffprobe cannot read goes on to ffmpeg, whose own words say
  // why it cannot either.
  std::optional<MediaStreams> streams;
  RunOptions probe_options;
  probe_options.stop = stop;
  if (auto probed = probe_source_streams(source, probe_options, platform)) {
    streams = std::move(probed.value());
  } else if (probed.error().kind == MediaProbeFailure::Kind::kStopped) {
    return JobResult::failure(job_id, kStopped);
  }
  if (streams) {
    if (std::optional<Text> refusal = source_refusal(preset, options, *streams)) {
      return JobResult::failure(job_id, *refusal);
    }
  }

  const FfmpegCommand command = video_command(source, output_path, preset, options, odd_sized(streams));
  // An audio extraction of a .wav, or a link that leads back to the source: ffmpeg would
  // truncate its own input before reading it.
  if (is_same_file(source, command.output_path)) return JobResult::failure(job_id, Text{"job.output_is_source"});
  if (std::optional<Text> refusal = output_refusal(command.output_path)) {
    return JobResult::failure(job_id, *refusal);
  }

  Result<PendingOutput> pending = PendingOutput::create(command.output_path);
  if (!pending) return JobResult::failure(job_id, Text{"job.output_create_failed", {{"reason", pending.error()}}});
  const FfmpegCommand writing = written_to(command, pending.value().path());

  const std::uint64_t total = streams ? streams->frame_count.value_or(0) : 0;
  const FfmpegRun run{job_id, total, writing.args, writing.working_directory, stop};
  if (auto ran = run_ffmpeg_with_progress(app, run, platform); !ran) {
    return ffmpeg_failure(job_id, ran.error(), pending.value());
  }
  const OutputPromise promise = video_output_promise(preset, options, streams);
  if (auto verified = verify_output(job_id, pending.value(), writing, promise, stop, platform); !verified) {
    return verified.error();
  }
  if (stop_raised(stop)) return JobResult::failure(job_id, kStopped);
  record_made_from(pending.value(), {source, preset.id});
  if (auto committed = pending.value().commit(); !committed) {
    return JobResult::failure(job_id, Text{"job.output_write_failed", {{"reason", to_json(committed.error())}}});
  }
  return JobResult::success(job_id, Text{"job.done_video"}, decode_utf8_lossy(command.output_path));
}

}  // namespace klarvo
