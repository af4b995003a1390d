#include "jobs/png_sequence_job.h"

#include <unistd.h>

#include "base/utf8.h"
#include "files/output_target.h"
#include "files/made_from.h"
#include "files/pending_output.h"
#include "jobs/ffmpeg_command.h"
#include "jobs/ffmpeg_progress.h"
#include "jobs/frame_check.h"
#include "jobs/frame_run.h"
#include "jobs/frame_stage.h"
#include "jobs/output_check.h"
#include "jobs/output_naming.h"
#include "jobs/verified_output.h"
#include "media/ffprobe_query.h"

namespace klarvo {
namespace {

// Frames in the video: the count its container keeps (klarvo's MP4 and MOV keep one), else as
// ffprobe decodes them; nothing when neither can say.
std::optional<std::uint64_t> frames_in(const MediaStreams& verified, const std::string& video,
                                       const Platform& platform) {
  if (verified.frame_count) return verified.frame_count;
  return ffprobe_unsigned(video, {.entry = "stream=nb_read_frames", .stream = "v:0", .count_frames = true}, platform);
}

// The failure of a video that does not hold exactly the run's frames, one each.
std::optional<JobResult> count_refusal(const std::string& job_id, const MediaStreams& verified,
                                       const PendingOutput& pending, std::size_t frames, const Platform& platform) {
  const std::optional<std::uint64_t> counted = frames_in(verified, pending.path(), platform);
  if (!counted) return JobResult::failure(job_id, Text{"job.frame_count_unverified"});
  if (*counted != frames) {
    return JobResult::failure(job_id, Text{"job.frame_mismatch", {{"encoded", *counted}, {"expected", frames}}});
  }
  return std::nullopt;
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

// Encodes the run into the target, checked; the failure when the video is not written there.
std::optional<JobResult> encode_run(AppHandle& app, const PngSequenceJob& job, const std::vector<Frame>& frames,
                                    const std::string& output, const Platform& platform) {
  Result<FrameStage> stage = FrameStage::create(job.sequence, frames);
  if (!stage) return JobResult::failure(job.job_id, Text{"job.stage_failed", {{"reason", stage.error()}}});
  const FfmpegCommand command =
      png_sequence_command(job.sequence, output, job.preset, job.framerate, stage.value().input_pattern());

  Result<PendingOutput> pending = PendingOutput::create(output);
  if (!pending) return JobResult::failure(job.job_id, Text{"job.output_create_failed", {{"reason", pending.error()}}});
  const FfmpegCommand writing = written_to(command, pending.value().path());

  const FfmpegRun run{job.job_id, frames.size(), writing.args, writing.working_directory, job.stop};
  if (auto ran = run_ffmpeg_with_progress(app, run, platform); !ran) {
    return ffmpeg_failure(job.job_id, ran.error(), pending.value());
  }
  const Result<MediaStreams, JobResult> verified =
      verify_output(job.job_id, pending.value(), writing, sequence_output_promise(), job.stop, platform);
  if (!verified) return verified.error();
  // Counted before the rename, so that the count is of the file this job wrote.
  if (auto refused = count_refusal(job.job_id, verified.value(), pending.value(), frames.size(), platform)) {
    return refused;
  }
  if (stop_raised(job.stop)) return JobResult::failure(job.job_id, kStopped);
  record_made_from(pending.value(), {job.sequence.dir.string(), job.preset.id});
  if (auto committed = pending.value().commit(); !committed) {
    return JobResult::failure(job.job_id, Text{"job.output_write_failed", {{"reason", to_json(committed.error())}}});
  }
  return std::nullopt;
}

}  // namespace

JobResult run_png_sequence(AppHandle& app, const PngSequenceJob& job, const Platform& platform) {
  const PngSeqInfo& sequence = job.sequence;
  const std::string output = job.output_path.empty()
                                 ? png_sequence_output_path(decode_utf8_lossy(sequence.dir.string()), job.preset)
                                 : job.output_path;
  if (std::optional<Text> refusal = output_refusal(output)) return JobResult::failure(job.job_id, *refusal);
  // Every frame of the run is there and whole before ffmpeg starts: a hole or a damaged frame would
  // otherwise be filled with a neighbour, or end the video early.
  const Result<std::vector<Frame>, Text> run = frame_run(sequence);
  if (!run) return JobResult::failure(job.job_id, run.error());
  const std::vector<Frame>& frames = run.value();
  if (std::optional<Text> refusal = frame_refusal(sequence, frames, job.stop)) {
    return JobResult::failure(job.job_id, *refusal);
  }
  if (std::optional<JobResult> failed = encode_run(app, job, frames, output, platform)) return std::move(*failed);

  if (!job.delete_originals) {
    return JobResult::success(job.job_id, Text{"job.frames_encoded", {{"frames", frames.size()}}}, output);
  }
  const std::size_t removed = delete_frames(sequence, frames);
  const Text encoded{"job.frames_encoded_deleted", {{"frames", frames.size()}, {"deleted", removed}}};
  return JobResult::success(job.job_id, encoded, output);
}

}  // namespace klarvo
