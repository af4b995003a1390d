#include "runner/video_job.h"

#include "base/utf8.h"
#include "runner/ffmpeg_command.h"
#include "runner/ffmpeg_progress.h"
#include "runner/ffprobe_query.h"
#include "runner/same_file.h"

namespace klarvo {

std::uint64_t expected_frame_count(const std::string& source, const Platform& platform) {
  return ffprobe_unsigned(source, {.entry = "stream=nb_frames", .stream = "v:0"}, platform).value_or(0);
}

JobResult run_video(AppHandle& app, const std::string& job_id, const std::string& source, const Preset& preset,
                    const VideoOptions& options, const Platform& platform) {
  const FfmpegCommand command = video_command(source, preset, options);
  // An audio extraction of a .wav, or a link that leads back to the source: ffmpeg would
  // truncate its own input before reading it.
  if (is_same_file(source, command.output_path)) return JobResult::failure(job_id, "utfilen är samma som källfilen");

  const FfmpegRun run{job_id, expected_frame_count(source, platform), command.args, command.working_directory};
  const Result<Done> ran = run_ffmpeg_with_progress(app, run, platform);
  if (!ran) return JobResult::failure(job_id, ran.error());
  return JobResult::success(job_id, "klar", decode_utf8_lossy(command.output_path));
}

}  // namespace klarvo
