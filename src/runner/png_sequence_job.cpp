/*
 * Encodes a folder of numbered PNG frames into one video and, when asked, deletes the frames
 * afterwards. The video is written to a temporary file, checked and renamed into place, and only
 * then are frames removed. Deletion needs three counts to agree: the sequence's own, the files
 * listed before the encode, and the frames ffprobe decodes from the video. If they differ, the
 * PNGs are kept and the job still succeeds.
 */
#include "runner/png_sequence_job.h"

#include <unistd.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/system_calls.h"
#include "runner/ffmpeg_command.h"
#include "runner/ffmpeg_progress.h"
#include "runner/ffprobe_query.h"
#include "runner/output_check.h"
#include "runner/pending_output.h"
#include "runner/verified_output.h"

namespace klarvo {
namespace {

// Frames in the video as ffprobe decodes them; nothing when it cannot say.
std::optional<std::uint64_t> counted_frames(const std::string& video, const Platform& platform) {
  // nb_read_frames is filled in only when ffprobe is told to count, which means decoding the whole
  // stream. That is slow, but does not depend on a frame count stated in the file's header.
  return ffprobe_unsigned(video, {.entry = "stream=nb_read_frames", .stream = "v:0", .count_frames = true}, platform);
}

// The names detection counts (prefix first, ".png" in any case last), as the folder holds them
// before the encode: a frame that arrives later was never encoded and is never deleted.
std::vector<std::string> list_frames(const PngSeqInfo& sequence) {
  const std::optional<std::vector<std::string>> listed = list_folder(sequence.dir);
  std::vector<std::string> frames;
  // A folder that cannot be listed gives an empty list, so nothing from it can be deleted later.
  if (!listed) return frames;
  for (const std::string& raw : *listed) {
    const std::string name = decode_utf8_lossy(raw);
    // Compared as decoded text but stored raw, because unlink needs the exact bytes the folder
    // holds.
    if (name.starts_with(sequence.prefix) && ends_with_ignoring_ascii_case(name, ".png")) frames.push_back(raw);
  }
  return frames;
}

std::size_t delete_frames(const PngSeqInfo& sequence, const std::vector<std::string>& frames) {
  std::size_t removed = 0;
  for (const std::string& name : frames) {
    // A frame that cannot be removed is not counted and does not stop the loop, so the number
    // reported may be lower than the number of frames.
    removed += unlink((sequence.dir / name).c_str()) == 0;
  }
  return removed;
}

}  // namespace

JobResult run_png_sequence(AppHandle& app, const PngSequenceJob& job, const Platform& platform) {
  const PngSeqInfo& sequence = job.sequence;
  const FfmpegCommand command = job.output_path.empty()
                                    ? png_sequence_command(sequence, job.preset, job.framerate)
                                    : png_sequence_command(sequence, job.output_path, job.preset, job.framerate);
  // The final path, used as the rename target and in the results; only the arguments in `writing`
  // name the temporary file.
  const std::string& output = command.output_path;
  const std::vector<std::string> frames = job.delete_originals ? list_frames(sequence) : std::vector<std::string>{};

  // Until it is committed, `pending` deletes its file when this function returns, so a video
  // already at the output path is replaced only after the checks below have passed.
  Result<PendingOutput> pending = PendingOutput::create(output);
  if (!pending) return JobResult::failure(job.job_id, "kunde inte skapa utfilen: " + pending.error());
  const FfmpegCommand writing = written_to(command, pending.value().path());

  const FfmpegRun run{job.job_id, sequence.count, writing.args, writing.working_directory, job.stop};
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
  // The last look at the stop signal: checking and counting can take a while, and after the rename
  // the job runs to its end.
  if (stop_raised(job.stop)) return JobResult::failure(job.job_id, std::string(kStoppedMessage));
  if (auto committed = pending.value().commit(); !committed) {
    return JobResult::failure(job.job_id, "kunde inte skriva utfilen: " + committed.error());
  }

  const std::string count = std::to_string(sequence.count);
  if (!job.delete_originals) return JobResult::success(job.job_id, count + " frames kodade", output);
  // The video itself passed its checks and is in place, so a missing count costs only the
  // deletion, not the job.
  if (!counted) return JobResult::success(job.job_id, "kunde inte verifiera frame-count. PNG behållna.", output);
  const std::uint64_t in_video = counted.value_or(0);
  const std::string encoded = std::to_string(in_video);
  // With 100 frames expected, 99 decoded or 101 listed both keep the PNGs. The listing counts too
  // because it matches by prefix alone: a stray shot_extra.png beside shot_0001.png would
  // otherwise be deleted without having been encoded.
  if (in_video != sequence.count || frames.size() != sequence.count) {
    return JobResult::success(job.job_id, "frame-mismatch (" + encoded + "/" + count + "). PNG behållna.", output);
  }
  // Placed after the commit, so the frames go only once the video stands under its final name.
  const std::size_t removed = delete_frames(sequence, frames);
  return JobResult::success(job.job_id, encoded + " frames kodade, " + std::to_string(removed) +
                                            " PNG raderade",
                            output);
}

}  // namespace klarvo
