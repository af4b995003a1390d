#include "jobs/png_sequence_job.h"

#include <unistd.h>

#include "base/utf8.h"
#include "files/output_target.h"
#include "files/made_from.h"
#include "files/pending_output.h"
#include "jobs/ffmpeg_command.h"
#include "jobs/ffmpeg_progress.h"
#include "jobs/frame_run.h"
#include "jobs/frame_stage.h"
#include "jobs/output_check.h"
#include "jobs/output_naming.h"
#include "jobs/verified_output.h"
#include "media/ffprobe_query.h"

namespace klarvo {
namespace {

// Frames in the video as ffprobe decodes them; nothing when it cannot say.
std::optional<std::uint64_t> counted_frames(const std::string& video, const Platform& platform) {
  return ffprobe_unsigned(video, {.entry = "stream=nb_read_frames", .stream = "v:0", .count_frames = true}, platform);
}

// Removes the frames that are still the files the encode read; a frame replaced or touched since
// holds what the video does not, and stays.
std::size_t delete_frames(const PngSeqInfo& sequence, const std::vector<Frame>& frames) {
  std::size_t removed = 0;
  for (const Frame& frame : frames) {
    if (frame_unchanged(sequence, frame)) removed += unlink((sequence.dir / frame.name).c_str()) == 0;
  }
  return removed;
}

}  // namespace

JobResult run_png_sequence(AppHandle& app, const PngSequenceJob& job, const Platform& platform) {
  const PngSeqInfo& sequence = job.sequence;
  const std::string output = job.output_path.empty()
                                 ? png_sequence_output_path(decode_utf8_lossy(sequence.dir.string()), job.preset)
                                 : job.output_path;
  if (std::optional<Text> refusal = output_refusal(output)) return JobResult::failure(job.job_id, *refusal);
  const std::vector<Frame> frames = numbered_frames(sequence);
  if (frames.empty()) return JobResult::failure(job.job_id, Text{"job.no_png_sequence"});
  Result<FrameStage> stage = FrameStage::create(sequence, frames);
  if (!stage) return JobResult::failure(job.job_id, Text{"job.stage_failed", {{"reason", stage.error()}}});
  const FfmpegCommand command =
      png_sequence_command(sequence, output, job.preset, job.framerate, stage.value().input_pattern());

  Result<PendingOutput> pending = PendingOutput::create(output);
  if (!pending) return JobResult::failure(job.job_id, Text{"job.output_create_failed", {{"reason", pending.error()}}});
  const FfmpegCommand writing = written_to(command, pending.value().path());

  const FfmpegRun run{job.job_id, frames.size(), writing.args, writing.working_directory, job.stop};
  if (auto ran = run_ffmpeg_with_progress(app, run, platform); !ran) {
    return ffmpeg_failure(job.job_id, ran.error(), pending.value());
  }
  const OutputPromise promise = sequence_output_promise();
  if (auto failed = verify_output(job.job_id, pending.value(), writing, promise, job.stop, platform)) {
    return std::move(*failed);
  }
  // Counted before the rename, so that the count is of the file this job wrote.
  std::optional<std::uint64_t> counted;
  if (job.delete_originals) counted = counted_frames(pending.value().path(), platform);
  if (stop_raised(job.stop)) return JobResult::failure(job.job_id, kStopped);
  record_made_from(pending.value(), {job.sequence.dir.string(), job.preset.id});
  if (auto committed = pending.value().commit(); !committed) {
    return JobResult::failure(job.job_id, Text{"job.output_write_failed", {{"reason", committed.error()}}});
  }

  if (!job.delete_originals) {
    return JobResult::success(job.job_id, Text{"job.frames_encoded", {{"frames", frames.size()}}}, output);
  }
  if (!counted) return JobResult::success(job.job_id, Text{"job.frame_count_unverified"}, output);
  // Every PNG of the sequence's name must be in the video: a gap or an odd name (f_notes.png) in
  // the folder means the video is not all the user may take it for, and nothing goes.
  if (*counted != sequence.count || *counted != frames.size()) {
    const Text mismatch{"job.frame_mismatch", {{"encoded", *counted}, {"expected", sequence.count}}};
    return JobResult::success(job.job_id, mismatch, output);
  }
  const std::size_t removed = delete_frames(sequence, frames);
  const Text encoded{"job.frames_encoded_deleted", {{"frames", *counted}, {"deleted", removed}}};
  return JobResult::success(job.job_id, encoded, output);
}

}  // namespace klarvo
