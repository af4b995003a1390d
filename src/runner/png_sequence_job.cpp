#include "runner/png_sequence_job.h"

#include <unistd.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/system_calls.h"
#include "runner/ffmpeg_command.h"
#include "runner/ffmpeg_progress.h"
#include "runner/ffprobe_query.h"

namespace klarvo {
namespace {

// Frames in the video as ffprobe decodes them; nothing when it cannot say.
std::optional<std::uint64_t> counted_frames(const std::string& video, const Platform& platform) {
  return ffprobe_unsigned(video, {.entry = "stream=nb_read_frames", .stream = "v:0", .count_frames = true}, platform);
}

// Removes the names that detection counted: prefix first, ".png" in any case last.
std::size_t delete_frames(const PngSeqInfo& sequence) {
  const std::optional<std::vector<std::string>> listed = list_folder(sequence.dir);
  if (!listed) return 0;
  std::vector<std::string> doomed;
  for (const std::string& raw : *listed) {
    const std::string name = decode_utf8_lossy(raw);
    if (name.starts_with(sequence.prefix) && ends_with_ignoring_ascii_case(name, ".png")) doomed.push_back(raw);
  }
  std::size_t removed = 0;
  for (const std::string& name : doomed) {
    removed += unlink((sequence.dir / name).c_str()) == 0;
  }
  return removed;
}

}  // namespace

JobResult run_png_sequence(AppHandle& app, const PngSequenceJob& job, const Platform& platform) {
  const PngSeqInfo& sequence = job.sequence;
  const FfmpegCommand command = png_sequence_command(sequence, job.preset, job.framerate);
  const std::string& output = command.output_path;

  const FfmpegRun run{job.job_id, sequence.count, command.args, command.working_directory};
  if (auto ran = run_ffmpeg_with_progress(app, run, platform); !ran) return JobResult::failure(job.job_id, ran.error());

  const std::string count = std::to_string(sequence.count);
  if (!job.delete_originals) return JobResult::success(job.job_id, count + " frames kodade", output);

  const std::optional<std::uint64_t> counted = counted_frames(output, platform);
  if (!counted) return JobResult::success(job.job_id, "kunde inte verifiera frame-count. PNG behållna.", output);
  if (*counted != sequence.count) {
    return JobResult::success(job.job_id, "frame-mismatch (" + std::to_string(*counted) + "/" + count + "). PNG behållna.",
                              output);
  }
  const std::size_t removed = delete_frames(sequence);
  return JobResult::success(job.job_id, std::to_string(*counted) + " frames kodade, " + std::to_string(removed) +
                                            " PNG raderade",
                            output);
}

}  // namespace klarvo
